#pragma once
// The built-in sample session that vdqx-host plays without a recording: a desktop in motion, with a few windows,
// fills and things that move. It announces a profile, so that local processes can read its surfaces.

#include <vector>

#include "server/recording.h"

namespace server {

std::vector<QxrRecord> SampleSessionRecords();

}  // namespace server
