#pragma once
// Colour data of bitmaps in the forms that the driver's raw and run-length decoders read.
//
// Pictures are given as packed rows of their colour mode, one after the other without padding: (bits x width + 7)
// / 8 bytes a row, 16-bit pixels little-endian, colour mode 7 as blue, green, red and colour mode 8 with a fourth
// byte that the codecs do not carry.

#include <cstdint>
#include <span>
#include <vector>

namespace server {

struct PictureShape {
  uint32_t colorMode = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Bytes of one packed row.
uint32_t PackedRowBytes(const PictureShape& shape);

// The colour data for a codec: 0 (the packed rows themselves), 1, 2 or 8. Codec 2 carries 15 bits of a 16-bit
// pixel, and the run-length codecs carry 24 bits of a 32-bit one. Empty for a combination the driver cannot
// decode. Pictures of fewer than 32 packed bytes are sent raw whatever the codec, and so are encoded here.
std::vector<uint8_t> EncodeBitmap(std::span<const uint8_t> packedRows, const PictureShape& shape, uint32_t codec);

}  // namespace server
