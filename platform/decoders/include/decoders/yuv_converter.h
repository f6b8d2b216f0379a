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
// and the target, to the same place in the target; the unused byte is written 0xFF. The region's left and top are
// taken down to even so that they meet a chroma sample. False when the picture's planes are missing.
bool ConvertRegion(const YuvPicture& picture, base::Rect region, const BgrxTarget& target);

// Converts area (in picture coordinates, wholly inside the picture) into the pixels at out, the area's top-left
// pixel first and one row every stride bytes, with the unused byte 0 as a surface keeps it: a picture goes into a
// surface in one pass. Every pixel takes its own chroma sample whatever the parity of the area's edges, and nothing
// outside the area is written. False when the planes are missing or the area leaves the picture.
bool ConvertIntoSurface(const YuvPicture& picture, const base::Rect& area, uint8_t* out, uint32_t stride);

}  // namespace decoders
