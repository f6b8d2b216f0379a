#pragma once
// The screen that every row of the table is measured on, and the two colours that fills alternate between.

#include <cstdint>

#include "server/stream.h"

namespace bench {

inline constexpr uint32_t kWidth = 1920;
inline constexpr uint32_t kHeight = 1080;
inline constexpr uint32_t kBytesPerPixel = 4;
inline constexpr server::Rgb kColours[] = {{0x1E, 0x5A, 0x8C}, {0xF0, 0xF0, 0xF0}};

}  // namespace bench
