#pragma once
// Conversion of decoded pictures into 32-bit pixels (blue, green, red, unused) with libyuv, BT.601, limited range
// unless the stream says full range.

#include <cstdint>

#include "base/geometry.h"
#include "decoders/yuv_picture.h"

namespace decoders {

// A block of 32-bit pixels to write into.
struct BgrxTarget {
  uint8_t* pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;
};

// Converts the part of region (in picture coordinates, right and bottom excluded) that lies inside both the picture
// and the target, to the same place in the target. The region's left and top are taken down to even so that they
// meet a chroma sample. False when the picture's planes are missing.
bool ConvertRegion(const YuvPicture& picture, base::Rect region, const BgrxTarget& target);

}  // namespace decoders
