#pragma once
// Decodes through the entry that bitmap receive uses, into an output area that starts out full of a marker byte,
// so that a test can see which bytes a decode wrote.

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/codecs/run_length.h"

namespace ovn::gfx::testing {

inline constexpr uint8_t kUntouched = 0xEE;

struct Decoded {
  DecodedBitmap result;
  std::vector<uint8_t> area;  // the whole output area
  uint32_t usedSize = 0;      // ComputeDecodedBitmapSize

  // The picture's rows without their padding.
  std::vector<uint8_t> Rows(uint32_t rowBytes, uint32_t height) const {
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* row = result.pixels + y * result.stride;
      rows.insert(rows.end(), row, row + rowBytes);
    }
    return rows;
  }
  std::vector<uint32_t> Pixels32(uint32_t count) const {
    std::vector<uint32_t> pixels(count);
    std::memcpy(pixels.data(), result.pixels, count * 4);
    return pixels;
  }
  std::vector<uint16_t> Pixels16(uint32_t count) const {
    std::vector<uint16_t> pixels(count);
    std::memcpy(pixels.data(), result.pixels, count * 2);
    return pixels;
  }
};

inline Decoded Decode(const std::vector<uint8_t>& data, uint32_t colorMode, uint32_t width, uint32_t height,
                      uint32_t codec) {
  Decoded decoded;
  decoded.usedSize = ComputeDecodedBitmapSize(colorMode, width, height).value_or(0);
  decoded.area.assign(decoded.usedSize + 64, kUntouched);
  decoded.result = Qx2DecodeRle(data, colorMode, width, height, codec, decoded.area);
  return decoded;
}

}  // namespace ovn::gfx::testing
