#pragma once
// The colour codes of the wire, which both ends use: INIT's colour depth and the low four bits of a bitmap header's
// format byte. Codes 7 to 9 name no colour mode; ColorModeOfCode (bitmap_receive.h) gives each code's mode.

#include <cstdint>

namespace colour_code {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kPaletted1 = 1;
inline constexpr uint8_t kPaletted4 = 2;
inline constexpr uint8_t kPaletted8 = 3;
inline constexpr uint8_t kRgb15 = 4;  // carried in 16-bit pixels
inline constexpr uint8_t kRgb24 = 5;
inline constexpr uint8_t kRgb32 = 6;
inline constexpr uint8_t kRgb30 = 10;
inline constexpr uint8_t kHighest = kRgb30;
}  // namespace colour_code
