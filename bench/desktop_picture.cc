/*
 * Paints a synthetic desktop into a 32-bit buffer and repacks it for codecs that want fewer bytes
 * a pixel. MakeDesktopPicture sizes the buffer first and then paints back to front, so the order
 * of its calls decides what covers what. Every pixel goes through Painter::Put, which does the
 * clipping. Texture comes from hashing coordinates with Mix, with no random state, so equal
 * dimensions give equal bytes. The packers walk the finished pixels in order and add no padding
 * between rows.
 */
#include "desktop_picture.h"

#include <algorithm>

namespace bench {

namespace {

constexpr uint32_t kTaskbarHeight = 40;
constexpr uint32_t kTitleBarHeight = 28;
constexpr uint32_t kLineHeight = 16;
constexpr uint32_t kGlyphWidth = 7;
constexpr uint32_t kGlyphHeight = 10;

// Each step can be undone (a shifted xor, or a product with an odd number modulo 2^32), so
// different inputs never give the same result. 0 maps to 0.
uint32_t Mix(uint32_t value) {
  value ^= value >> 16;
  value *= 0x7FEB352Du;
  value ^= value >> 15;
  value *= 0x846CA68Bu;
  value ^= value >> 16;
  return value;
}

class Painter {
 public:
  // Keeps a reference, so the picture must outlive the painter and its pixels must be sized before
  // the first Put.
  explicit Painter(DesktopPicture& picture) : picture_(picture) {}

  void Put(uint32_t x, uint32_t y, uint8_t red, uint8_t green, uint8_t blue) {
    if (x >= picture_.width || y >= picture_.height) return;
    uint8_t* pixel = &picture_.pixels[(size_t{y} * picture_.width + x) * 4];
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
    pixel[3] = 0;
  }

  // Right and bottom are exclusive. Parts outside the picture are clipped, and an empty or
  // reversed range draws nothing.
  void Rect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, uint8_t red, uint8_t green, uint8_t blue) {
    for (uint32_t y = top; y < std::min(bottom, picture_.height); ++y)
      for (uint32_t x = left; x < std::min(right, picture_.width); ++x) Put(x, y, red, green, blue);
  }

  // Glyph-sized clusters of dark strokes on a light ground, in lines, with gaps for words.
  void Text(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, uint32_t seed) {
    for (uint32_t line = top + 4; line + kGlyphHeight < bottom; line += kLineHeight) {
      // Gives lines a ragged right edge by cutting off up to a third of the width. From 48 to 1056
      // the width is 1008, the cut is 0 to 336, and the line ends between 720 and 1056. Right must
      // not be less than left.
      const uint32_t lineEnd = right - (Mix(seed ^ line) % ((right - left) / 3 + 1));
      for (uint32_t x = left + 6; x + kGlyphWidth < lineEnd; x += kGlyphWidth + 1) {
        const uint32_t glyph = Mix(seed * 31 + x * 7 + line);
        // About one cell in seven stays blank and reads as a space between words.
        if (glyph % 7 == 0) continue;
        for (uint32_t gy = 0; gy < kGlyphHeight; ++gy)
          for (uint32_t gx = 0; gx < kGlyphWidth; ++gx)
            if (Mix(glyph + gy * kGlyphWidth + gx) % 3 == 0) Put(x + gx, line + gy, 0x20, 0x20, 0x28);
      }
    }
  }

  void Photograph(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    for (uint32_t y = top; y < std::min(bottom, picture_.height); ++y)
      for (uint32_t x = left; x < std::min(right, picture_.width); ++x) {
        const uint32_t u = (x - left) * 255 / std::max(1u, right - left);
        const uint32_t v = (y - top) * 255 / std::max(1u, bottom - top);
        // The multiplication spreads x over all the bits; a plain x ^ y would repeat the same
        // noise wherever that value recurs. The noise is 0 to 8 and shared by the three channels.
        const uint32_t noise = Mix(x * 2654435761u ^ y) % 9;
        // Clamps before narrowing: green starts at 255 in the top row, and with noise 8 the sum
        // 263 would wrap to 7.
        const auto channel = [&](uint32_t value) { return static_cast<uint8_t>(std::min(255u, value + noise)); };
        Put(x, y, channel((u + v) / 2), channel(255 - v / 2), channel(u / 3 + 60));
      }
  }

 private:
  DesktopPicture& picture_;
};

}  // namespace

DesktopPicture MakeDesktopPicture(uint32_t width, uint32_t height) {
  DesktopPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(size_t{width} * height * 4);
  Painter paint(picture);
  paint.Rect(0, 0, width, height, 0x1E, 0x5A, 0x8C);
  // The min keeps the unsigned subtraction from wrapping when the picture is lower than the
  // taskbar.
  paint.Rect(0, height - std::min(height, kTaskbarHeight), width, height, 0x20, 0x20, 0x24);

  // An editor on the left, a photograph viewer on the right.
  const uint32_t editorRight = width * 11 / 20;
  paint.Rect(width / 40, height / 20, editorRight, height * 17 / 20, 0xFF, 0xFF, 0xFF);
  paint.Rect(width / 40, height / 20, editorRight, height / 20 + kTitleBarHeight, 0xE8, 0xE8, 0xEC);
  paint.Text(width / 40, height / 20 + kTitleBarHeight, editorRight, height * 17 / 20, 1);

  // At a width of 1920 the editor ends at 1056 and the viewer starts at 1104, leaving 48 columns
  // of background between them.
  const uint32_t viewerLeft = width * 23 / 40;
  paint.Rect(viewerLeft, height / 10, width * 39 / 40, height * 9 / 10 - kTaskbarHeight / 2, 0xF0, 0xF0, 0xF0);
  paint.Rect(viewerLeft, height / 10, width * 39 / 40, height / 10 + kTitleBarHeight, 0x30, 0x50, 0x90);
  paint.Photograph(viewerLeft + 8, height / 10 + kTitleBarHeight + 8, width * 39 / 40 - 8,
                   height * 9 / 10 - kTaskbarHeight / 2 - 8);
  return picture;
}

std::vector<uint8_t> PackedRgb24(const DesktopPicture& picture) {
  std::vector<uint8_t> packed;
  packed.reserve(size_t{picture.width} * picture.height * 3);
  for (size_t i = 0; i < picture.pixels.size(); i += 4)
    packed.insert(packed.end(), picture.pixels.begin() + i, picture.pixels.begin() + i + 3);
  return packed;
}

std::vector<uint8_t> PackedRgb15(const DesktopPicture& picture) {
  std::vector<uint8_t> packed;
  packed.reserve(size_t{picture.width} * picture.height * 2);
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    // Keeps the top five bits of each channel, with red highest and bit 15 clear. The background
    // 1E 5A 8C (red, green, blue) gives 3, 11 and 17, so 0x0D71, stored as 71 0D.
    const uint16_t value = static_cast<uint16_t>((picture.pixels[i + 2] >> 3) << 10 |
                                                 (picture.pixels[i + 1] >> 3) << 5 | picture.pixels[i] >> 3);
    packed.push_back(static_cast<uint8_t>(value));
    packed.push_back(static_cast<uint8_t>(value >> 8));
  }
  return packed;
}

}  // namespace bench
