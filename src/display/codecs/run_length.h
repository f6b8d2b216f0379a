#pragma once
// Raw and run-length coded bitmaps (codecs 0, 1, 2 and 8) decoded into rows of 4-byte aligned pixels.
//
// The caller gives an output area of at least ComputeDecodedBitmapSize bytes, for example a slice of its decode
// ring; the rows land at its start and nothing outside it is touched. Pixels that the data do not cover are zero.

#include <cstdint>
#include <optional>
#include <span>

#include "display/codecs/decoded_bitmap.h"

namespace ovn::gfx {

enum RleCodec : uint32_t {
  kCodecRaw = 0,
  kCodecRunLength = 1,        // literals stored plainly
  kCodecRunLengthCached = 2,  // literals through a colour cache or as deltas
  kCodecJpeg = 3,
  kCodecTwoDimensional = 8,  // 32-bit pixels with colour and pair tables
};

// Bytes of output area a decode of this picture needs: its rows plus the working room of the decoder. Nothing when
// the size cannot be represented in 32 bits. Colour mode 7 counts 32 bits a pixel, as it is decoded that wide.
std::optional<uint32_t> ComputeDecodedBitmapSize(uint32_t colorMode, uint32_t width, uint32_t height);

// Decodes the colour data of a bitmap in colorMode (1 to 8). Colour mode 7 comes out as 3-byte pixels, every
// row padded with zeros to a multiple of 4. A null result means the output was too small, the raw data too short
// or the codec unknown; a result with a status set holds what could be decoded.
DecodedBitmap Qx2DecodeRle(std::span<const uint8_t> data, uint32_t colorMode, uint32_t width, uint32_t height,
                           uint32_t codec, std::span<uint8_t> output);

// Decodes run-length data (codec 1, 2 or 8) into packed rows: (bits x width + 7) / 8 bytes each, one after the
// other, colour mode 7 as 32-bit pixels; what the data do not cover is zero. packedRows must hold them all: a
// smaller one, like a codec other than these, is refused with kUnsupported and nothing written.
CodecStatus Qx2DecodeBitmap(std::span<const uint8_t> data, uint32_t colorMode, uint32_t width, uint32_t height,
                            uint32_t codec, std::span<uint8_t> packedRows);

// An alpha plane: one byte a pixel coded with the 8-bit run-length variant, decoded into width x height bytes
// (plane), rows width bytes apart, the row above the first being zero.
CodecStatus Qx2DecodeAlphaPlane(std::span<const uint8_t> data, uint32_t width, uint32_t height,
                                std::span<uint8_t> plane);

}  // namespace ovn::gfx
