#pragma once
// JPEG-coded bitmaps (codec 3), decoded by libjpeg-turbo into 24-bit (colour mode 7) or 32-bit (colour mode 8)
// rows of blue, green, red (and 0xFF), rows ((bits x width + 31) / 32) x 4 bytes apart.

#include <cstdint>
#include <span>

#include "display/codecs/decoded_bitmap.h"

namespace ovn::gfx {

// Bytes of output area that a JPEG bitmap of this size needs, or 0 for a colour mode without a JPEG form or a
// size that does not fit in 32 bits.
uint32_t JpegOutputSize(uint32_t colorMode, uint32_t width, uint32_t height);

// Fails (null pixels, nothing written) when the picture is not width x height, the colour mode is neither 7 nor 8,
// the output is too small or the stream is corrupt or cut short. A stream that breaks while its rows are read
// may leave the rows it got in the output.
DecodedBitmap Qx2DecodeJpeg(std::span<const uint8_t> data, uint32_t colorMode, uint32_t width, uint32_t height,
                            std::span<uint8_t> output);

}  // namespace ovn::gfx
