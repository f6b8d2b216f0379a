#pragma once
// The colour modes that the codecs decode, and the bits a pixel of each takes.

#include <cstdint>

namespace ovn::gfx::color_mode {

inline constexpr uint32_t k1Bpp = 1;
inline constexpr uint32_t k2Bpp = 2;
inline constexpr uint32_t k4Bpp = 3;
inline constexpr uint32_t k8Bpp = 4;
inline constexpr uint32_t k15Bpp = 5;
inline constexpr uint32_t k16Bpp = 6;
inline constexpr uint32_t k24Bpp = 7;
inline constexpr uint32_t k32Bpp = 8;
inline constexpr uint32_t k30Bpp = 14;

// As the bitmap header states them; 0 for a mode without pixels.
constexpr uint32_t HeaderBits(uint32_t mode) {
  switch (mode) {
    case k1Bpp:
      return 1;
    case k2Bpp:
      return 2;
    case k4Bpp:
      return 4;
    case k8Bpp:
      return 8;
    case k15Bpp:
      return 15;
    case k16Bpp:
      return 16;
    case k24Bpp:
      return 24;
    case k32Bpp:
      return 32;
    case k30Bpp:
      return 30;
    default:
      return 0;
  }
}

// As raw and run-length data carry them: 15-bit colour comes in 16-bit pixels.
constexpr uint32_t WireBits(uint32_t mode) {
  return mode == k15Bpp ? 16 : HeaderBits(mode);
}

}  // namespace ovn::gfx::color_mode
