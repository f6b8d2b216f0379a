#pragma once
// The bits a pixel of each colour mode takes on the wire; as the bitmap header states them, BitsPerPixel.

#include <cstdint>

#include "gfx/bitmap_description.h"

namespace ovn::gfx::color_mode {

// As raw and run-length data carry them: 15-bit colour comes in 16-bit pixels.
constexpr uint32_t WireBits(uint32_t mode) {
  return mode == kColorMode15Bpp ? 16 : BitsPerPixel(mode);
}

}  // namespace ovn::gfx::color_mode
