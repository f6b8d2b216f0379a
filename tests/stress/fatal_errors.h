#pragma once
// How many of the codes that the driver reported to the engine are fatal protocol errors: the others, such as the
// visually-ready notice, are no failure.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/driver_link.h"

inline long FatalErrors(const std::vector<uint32_t>& codes) {
  return std::count(codes.begin(), codes.end(), engine::error_code::kFatalProtocolError);
}
