#include "engine/pointer_picture.h"

#include <cstring>

namespace engine {

namespace {

constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = kOpaque;
constexpr uint32_t kTransparent = 0;
constexpr uint32_t kMaxSide = 1024;  // larger than any pointer a session window shows

// A plane that holds its rows: bits, a depth, and a stride that reaches every pixel.
bool Readable(const void* data, const PointerBitmapDescriptor& d, uint32_t width, uint32_t height, uint32_t bpp) {
  return data && d.bitsPerPixel == bpp && d.width >= width && d.height >= height &&
         uint64_t{d.stride} * 8 >= uint64_t{width} * bpp;
}

bool Bit(const PointerBitmapDescriptor& d, const void* data, uint32_t x, uint32_t y) {
  const auto* row = static_cast<const uint8_t*>(data) + size_t{y} * d.stride;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

PointerPicture ComposePointer(uint32_t hotSpotX, uint32_t hotSpotY, bool monochrome, const void* firstData,
                              const PointerBitmapDescriptor& first, const void* secondData,
                              const PointerBitmapDescriptor& second) {
  PointerPicture picture{first.width, first.height, hotSpotX, hotSpotY, {}};
  const uint32_t width = first.width, height = first.height;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return picture;
  if (!Readable(secondData, second, width, height, 1)) return picture;
  if (monochrome) {
    if (!Readable(firstData, first, width, height, 1)) return picture;
    picture.pixels.resize(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const bool andBit = Bit(first, firstData, x, y), xorBit = Bit(second, secondData, x, y);
        picture.pixels[size_t{y} * width + x] = xorBit ? kWhite : andBit ? kTransparent : kBlack;
      }
    return picture;
  }
  const uint32_t bytes = first.bitsPerPixel / 8;
  if ((bytes != 3 && bytes != 4) || !Readable(firstData, first, width, height, first.bitsPerPixel)) return picture;
  const auto* colour = static_cast<const uint8_t*>(firstData);
  bool hasAlpha = false;
  for (uint32_t y = 0; bytes == 4 && !hasAlpha && y < height; ++y)
    for (uint32_t x = 0; x < width && !hasAlpha; ++x) hasAlpha = colour[size_t{y} * first.stride + x * 4 + 3] != 0;
  picture.pixels.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = colour + size_t{y} * first.stride + size_t{x} * bytes;
      const uint32_t rgb = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
      const uint32_t alpha = hasAlpha ? uint32_t{p[3]} << 24 : Bit(second, secondData, x, y) ? 0 : kOpaque;
      picture.pixels[size_t{y} * width + x] = alpha | rgb;
    }
  return picture;
}

}  // namespace engine
