#pragma once
// The colour-depth codes of the engine's display information and of the session's desktop, and the mode codes of
// the display-mode announcement.

#include <cstdint>

namespace colour_code {
inline constexpr uint32_t kPaletted4 = 3;
inline constexpr uint32_t kPaletted8 = 4;
inline constexpr uint32_t kRgb15 = 5;
inline constexpr uint32_t kRgb16 = 6;
inline constexpr uint32_t kRgb24 = 7;
inline constexpr uint32_t kRgb32 = 8;
inline constexpr uint32_t kRgb30 = 14;
inline constexpr uint32_t kLowest = 1;
inline constexpr uint32_t kHighest = 14;
}  // namespace colour_code

namespace mode_code {
inline constexpr uint32_t k4Bits = 0;
inline constexpr uint32_t k8Bits = 1;
inline constexpr uint32_t k16Bits = 2;
inline constexpr uint32_t k24Bits = 3;
inline constexpr uint32_t k30Bits = 4;
inline constexpr uint32_t k32Bits = 5;
}  // namespace mode_code
