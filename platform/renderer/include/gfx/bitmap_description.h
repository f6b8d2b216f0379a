#pragma once
// How a bitmap that the server sent is laid out: the record that bitmap receive fills and BitBlt takes by value.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/color.h"
#include "gfx/decode_buffer.h"

namespace ovn::gfx {

// Colour modes of bitmaps. 1 to 4 are paletted: each pixel selects an entry of the bitmap's colour table.
enum ColorMode : uint32_t {
  kColorModeNone = 0,
  kColorMode1Bpp = 1,
  kColorMode2Bpp = 2,
  kColorMode4Bpp = 3,
  kColorMode8Bpp = 4,
  kColorMode15Bpp = 5,
  kColorMode16Bpp = 6,
  kColorMode24Bpp = 7,
  kColorMode32Bpp = 8,
  kColorMode30Bpp = 14,
};

// Bit 0 of the alpha flags: a 32-bit bitmap's fourth byte is alpha and a plain copy blends it.
inline constexpr uint8_t kAlphaFlagPlane = 0x01;

struct BitmapDescription {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t colorMode = kColorModeNone;
  uint32_t reserved = 0;
  const GfxColor* colorTable = nullptr;  // 256 entries for the paletted modes
  uint32_t stride = 0;                   // bytes from one row to the next, top row first
  uint8_t alphaFlags = 0;
};
static_assert(sizeof(BitmapDescription) == 32);

// A decoded bitmap travels through a decode buffer as a picture: its colour mode is the picture's format (the
// decoders' 24-bit and 32-bit formats are colour modes 7 and 8), and the bytes the picture carries hold the colour
// table, the stride and the alpha flags. The two records convert into each other whole.
static_assert(sizeof(PictureDescription) == sizeof(BitmapDescription));
static_assert(offsetof(BitmapDescription, colorMode) == offsetof(PictureDescription, pixelFormat));
static_assert(uint32_t(kPixelFormat24Bit) == uint32_t(kColorMode24Bpp) &&
              uint32_t(kPixelFormat32Bit) == uint32_t(kColorMode32Bpp));

inline PictureDescription PictureOfBitmap(const BitmapDescription& bitmap) {
  PictureDescription picture;
  std::memcpy(static_cast<void*>(&picture), &bitmap, sizeof picture);
  return picture;
}

inline BitmapDescription BitmapOfPicture(const PictureDescription& picture) {
  BitmapDescription bitmap;
  std::memcpy(static_cast<void*>(&bitmap), &picture, sizeof bitmap);
  return bitmap;
}

// Bits per pixel of a colour mode; 0 for a mode that has no pixels.
constexpr uint32_t BitsPerPixel(uint32_t colorMode) {
  switch (colorMode) {
    case kColorMode1Bpp:
      return 1;
    case kColorMode2Bpp:
      return 2;
    case kColorMode4Bpp:
      return 4;
    case kColorMode8Bpp:
      return 8;
    case kColorMode15Bpp:
      return 15;
    case kColorMode16Bpp:
      return 16;
    case kColorMode24Bpp:
      return 24;
    case kColorMode32Bpp:
      return 32;
    case kColorMode30Bpp:
      return 30;
    default:
      return 0;
  }
}

}  // namespace ovn::gfx
