#pragma once
// The bits a pixel of each colour mode that the codecs decode takes.

#include <cstdint>

#include "gfx/bitmap_description.h"

namespace ovn::gfx::color_mode {

// As the bitmap header states them; 0 for a mode without pixels.
constexpr uint32_t HeaderBits(uint32_t mode) {
  switch (mode) {
    case kColorMode1Bpp:
      return 1;
    case kColorMode2Bpp:
      return 2;
    case kColorMode4Bpp:
      return 4;
    case kColorMode8Bpp:
      return 8;
    case kColorMode15Bpp:
      return 15;
    case kColorMode16Bpp:
      return 16;
    case kColorMode24Bpp:
      return 24;
    case kColorMode32Bpp:
      return 32;
    case kColorMode30Bpp:
      return 30;
    default:
      return 0;
  }
}

// As raw and run-length data carry them: 15-bit colour comes in 16-bit pixels.
constexpr uint32_t WireBits(uint32_t mode) {
  return mode == kColorMode15Bpp ? 16 : HeaderBits(mode);
}

}  // namespace ovn::gfx::color_mode
