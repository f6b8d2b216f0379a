#pragma once
// Processes as waitable objects: a handle made by OpenProcess holds a pidfd, signalled when the process ends.

#include <memory>

#include "waitable.h"

namespace win32::detail {

// The object behind the GetCurrentProcess pseudo handle: it never ends while anyone can wait for it.
std::shared_ptr<Waitable> CurrentProcessObject();

}  // namespace win32::detail
