/*
 * Turns raw or run-length coded bitmap data into rows padded to 4 bytes in the caller's output.
 * Qx2DecodeRle checks codec and size, sets a guard word at the end of the area, then either copies
 * raw rows or has Qx2DecodeBitmap decode packed rows inside that same area. Packed rows are moved
 * to their final stride in place, or narrowed for 24-bit pictures, and the guard word is checked
 * last. Qx2DecodeAlphaPlane calls Qx2DecodeBitmap directly, with neither padding nor guard.
 */
#include "display/codecs/run_length.h"

#include <algorithm>
#include <cstring>

#include "base/checked.h"
#include "display/codecs/colour_mode_bits.h"
#include "display/codecs/run_length_variants.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

using color_mode::WireBits;

// 24-bit pictures are decoded as 32-bit pixels and narrowed afterwards.
constexpr uint32_t DecodeBits(uint32_t colorMode) {
  return colorMode == kColorMode24Bpp ? 32 : WireBits(colorMode);
}

constexpr uint32_t kGuardWord = 0x5783126F;
constexpr uint32_t kGuardBytes = 4;
constexpr uint32_t kWorkingRoom = 20;  // beside the row above: alignment and the guard word
constexpr uint64_t kLargestArea = 0xFFFFFFFC;
// Below this many packed bytes a picture is sent raw whatever its codec says.
constexpr uint64_t kSmallestCoded = 32;

struct RowShape {
  uint64_t rowBytes = 0;  // packed
  uint64_t stride = 0;    // rowBytes rounded up to 4
};
// Both divisions round up: 5 pixels of 4 bits are 20 bits, so rowBytes is 3 and stride 4.
constexpr RowShape ShapeOf(uint32_t bits, uint32_t width) {
  const uint64_t rowBytes = (uint64_t{bits} * width + 7) / 8;
  return {rowBytes, (rowBytes + 3) & ~uint64_t{3}};
}

// The area must hold at least 4 bytes; ComputeDecodedBitmapSize never answers less than 24.
void WriteGuard(std::span<uint8_t> area) {
  std::memcpy(area.data() + area.size() - kGuardBytes, &kGuardWord, 4);
}
bool GuardIntact(std::span<const uint8_t> area) {
  uint32_t word = 0;
  std::memcpy(&word, area.data() + area.size() - kGuardBytes, 4);
  return word == kGuardWord;
}

// Spreads packed rows that lie at the end of the picture's area to their stride at its start, padding each with
// zeros. Rows move forwards, so a row is read before anything overwrites it.
void SpreadRows(uint8_t* area, const uint8_t* packed, RowShape shape, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = area + y * shape.stride;
    // memmove, because a row can overlap its own destination: the last row moves by its padding
    // alone, 1 to 3 bytes.
    std::memmove(row, packed + y * shape.rowBytes, shape.rowBytes);
    std::memset(row + shape.rowBytes, 0, shape.stride - shape.rowBytes);
  }
}

// 32-bit pixels narrowed in place to 3 bytes, rows padded with zeros to a multiple of 4.
void NarrowTo24(uint8_t* area, uint32_t width, uint32_t height) {
  const RowShape narrow = ShapeOf(24, width);
  const uint64_t wide = uint64_t{width} * 4;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = area + y * wide;
    uint8_t* out = area + y * narrow.stride;
    for (uint32_t x = 0; x < width; ++x) {
      // The copy goes through a temporary because source and destination overlap: pixel 1 is read
      // from bytes 4 to 7 and written to bytes 3 to 5. The fourth byte is dropped.
      uint8_t pixel[4];
      std::memcpy(pixel, in + 4 * x, 4);
      std::memcpy(out + 3 * x, pixel, 3);
    }
    std::memset(out + narrow.rowBytes, 0, narrow.stride - narrow.rowBytes);
  }
}

bool IsRunLength(uint32_t codec) {
  return codec == kCodecRunLength || codec == kCodecRunLengthCached;
}

}  // namespace

std::optional<uint32_t> ComputeDecodedBitmapSize(uint32_t colorMode, uint32_t width, uint32_t height) {
  const RowShape shape = ShapeOf(DecodeBits(colorMode), width);
  const uint64_t size = shape.stride * height + std::max<uint64_t>(shape.rowBytes, 4) + kWorkingRoom;
  // The limit is the largest multiple of 4 that fits 32 bits, so rounding up below cannot pass the
  // range of the result.
  if (size > kLargestArea) return std::nullopt;
  return static_cast<uint32_t>((size + 3) & ~uint64_t{3});
}

CodecStatus Qx2DecodeBitmap(std::span<const uint8_t> data, uint32_t colorMode, uint32_t width, uint32_t height,
                            uint32_t codec, std::span<uint8_t> packedRows) {
  const uint32_t bits = DecodeBits(colorMode);
  const RowShape shape = ShapeOf(bits, width);
  const uint64_t bytes = shape.rowBytes * height;
  if (bytes > packedRows.size()) return CodecStatus::kUnsupported;
  uint8_t* rows = packedRows.data();
  // Below 8 bits the decoder's unit is a byte, not a pixel, so both counts are in bytes: a row of
  // 5 pixels at 4 bits counts as 3.
  const size_t pixels = bits >= 8 ? bytes / (bits / 8) : bytes;
  const size_t rowPixels = bits >= 8 ? width : shape.rowBytes;

  if (codec == kCodecTwoDimensional) {
    // A 24-bit picture passes this test, since DecodeBits gives 32 for it.
    if (bits != 32) {
      DVQ_TRACE(DVQ_ERROR, "Qx2DecodeBitmap: codec 8 cannot carry colour mode %u", colorMode);
      std::memset(rows, 0, bytes);
      return CodecStatus::kUnsupported;
    }
    PixelRows<uint32_t> out(rows, pixels, rowPixels);
    const CodecStatus status = DecodeTwoDimensional(data, out);
    if (status != CodecStatus::kOk) DVQ_TRACE(DVQ_ERROR, "Qx2DecodeBitmap: malformed codec 8 data");
    return status;
  }
  if (!IsRunLength(codec)) return CodecStatus::kUnsupported;
  switch (bits) {
    case 1:
    case 2:
    case 4: {
      PixelRows<uint8_t> out(rows, pixels, rowPixels);
      return DecodeByteRuns(data, out);
    }
    case 8: {
      PixelRows<uint8_t> out(rows, pixels, rowPixels);
      return DecodeRuns8(data, out);
    }
    case 16: {
      PixelRows<uint16_t> out(rows, pixels, rowPixels);
      return DecodeRuns16(data, out, codec);
    }
    case 32: {
      PixelRows<uint32_t> out(rows, pixels, rowPixels);
      return DecodeRuns32(data, out, codec);
    }
    default:
      DVQ_TRACE(DVQ_ERROR, "Qx2DecodeBitmap: no run-length decoder for colour mode %u", colorMode);
      std::memset(rows, 0, bytes);
      return CodecStatus::kOk;
  }
}

// The rule that small pictures are raw lives in Qx2DecodeRle and does not apply here: a 4 x 4
// plane is still read as run-length data.
CodecStatus Qx2DecodeAlphaPlane(std::span<const uint8_t> data, uint32_t width, uint32_t height,
                                std::span<uint8_t> plane) {
  return Qx2DecodeBitmap(data, kColorMode8Bpp, width, height, kCodecRunLength, plane);
}

DecodedBitmap Qx2DecodeRle(std::span<const uint8_t> data, uint32_t colorMode, uint32_t width, uint32_t height,
                           uint32_t codec, std::span<uint8_t> output) {
  if (codec != kCodecRaw && !IsRunLength(codec) && codec != kCodecTwoDimensional) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeRle: codec %u is not decoded here", codec);
    return {};
  }
  const uint32_t bits = DecodeBits(colorMode);
  const std::optional<uint32_t> size = ComputeDecodedBitmapSize(colorMode, width, height);
  // Zero bits need their own test: the rows would be empty and the computed size just 24 bytes,
  // which could well fit.
  if (bits == 0 || !size || *size > output.size()) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeRle: %ux%u in colour mode %u does not fit %zu bytes", width, height, colorMode,
              output.size());
    return {};
  }
  const std::span<uint8_t> area = output.first(*size);
  WriteGuard(area);
  uint8_t* start = area.data();
  // The final shape uses the wire width, while the size above and the decode below use the decode
  // width; they differ for 24-bit pictures.
  const RowShape final = ShapeOf(WireBits(colorMode), width);
  const uint64_t packedSize = final.rowBytes * height;
  DecodedBitmap result{start, static_cast<uint32_t>(final.stride), *size, CodecStatus::kOk};

  if (packedSize < kSmallestCoded || codec == kCodecRaw) {
    // Raw data that are too short give a null result rather than a partial picture; surplus bytes
    // are ignored.
    if (data.size() < packedSize) {
      DVQ_TRACE(DVQ_ERROR, "Qx2DecodeRle: %zu raw bytes for a picture of %llu", data.size(),
                static_cast<unsigned long long>(packedSize));
      return {};
    }
    if (final.rowBytes == final.stride) {
      std::memcpy(start, data.data(), packedSize);
    } else {
      SpreadRows(start, data.data(), final, height);
    }
  } else {
    const RowShape decoded = ShapeOf(bits, width);
    // Rows that are not a multiple of 4 are decoded behind the room their padding needs and then spread forwards.
    const uint64_t offset = (decoded.stride - decoded.rowBytes) * height;
    const std::span<uint8_t> packed = area.subspan(offset, decoded.rowBytes * height);
    // A bad status does not end the work: the rows are still brought to their final layout and
    // returned with it.
    result.status = Qx2DecodeBitmap(data, colorMode, width, height, codec, packed);
    // Narrowing can read from the start of the area because 32-bit rows need no padding, which
    // makes the offset 0.
    if (colorMode == kColorMode24Bpp) {
      NarrowTo24(start, width, height);
    } else if (offset != 0) {
      SpreadRows(start, packed.data(), decoded, height);
    }
  }
  if (!GuardIntact(area)) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeRle: the decode overran its output");
    return {};
  }
  return result;
}

}  // namespace ovn::gfx
