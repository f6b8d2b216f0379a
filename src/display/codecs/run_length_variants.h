#pragma once
// The run-length decoders, one per pixel type. Each decodes as far as its data go, zeroes the pixels it did not
// reach and reports malformed data in its status.

#include <cstdint>
#include <span>

#include "display/codecs/decoded_bitmap.h"
#include "display/codecs/pixel_rows.h"

namespace ovn::gfx {

// Packed pixels of 1, 2 or 4 bits, decoded a byte at a time.
CodecStatus DecodeByteRuns(std::span<const uint8_t> data, PixelRows<uint8_t>& out);
// The two-colour variants; codec 2 codes 16- and 32-bit literals through a colour cache or as deltas.
CodecStatus DecodeRuns8(std::span<const uint8_t> data, PixelRows<uint8_t>& out);
CodecStatus DecodeRuns16(std::span<const uint8_t> data, PixelRows<uint16_t>& out, uint32_t codec);
CodecStatus DecodeRuns32(std::span<const uint8_t> data, PixelRows<uint32_t>& out, uint32_t codec);
// Codec 8: 24-bit colours in 32-bit pixels, literals through the colour and pair tables or as deltas.
CodecStatus DecodeTwoDimensional(std::span<const uint8_t> data, PixelRows<uint32_t>& out);

}  // namespace ovn::gfx
