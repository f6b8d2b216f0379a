#include "bitmap_source.h"

#include <bit>
#include <cstring>

namespace gfxrender {
namespace {

uint32_t Widen5(uint32_t c) {
  return c << 3 | c >> 2;
}

// The loader picks a clone before the thread sanitizer's runtime stands, and its instrumented chooser then crashes
// the process: that build keeps the one baseline version.
#if defined(__SANITIZE_THREAD__)
#define VDQX_CLONED_FOR_AVX2
#else
#define VDQX_CLONED_FOR_AVX2 [[gnu::target_clones("avx2", "default")]]
#endif

// 32-bit pixels with the alpha byte cleared as they are copied. Built for AVX2 and for any x86-64, the one that the
// processor runs chosen when the library is loaded: the copy keeps up with memcpy, and the library runs anywhere.
VDQX_CLONED_FOR_AVX2 void CopyClearingAlpha(uint32_t* __restrict out, const uint8_t* __restrict pixels,
                                            uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t pixel;
    std::memcpy(&pixel, pixels + 4 * size_t{i}, sizeof pixel);
    out[i] = pixel & 0x00FFFFFF;
  }
}

}  // namespace

BitmapSource::BitmapSource(const ovn::gfx::BitmapDescription& bitmap, const uint8_t* bits, uint32_t stride,
                           const Palette& palette)
    : bitmap_(bitmap), bits_(bits), stride_(stride) {
  using namespace ovn::gfx;
  switch (bitmap.colorMode) {
    case kColorMode1Bpp:
      bitsPerPixel_ = 1;
      break;
    case kColorMode2Bpp:
      bitsPerPixel_ = 2;
      break;
    case kColorMode4Bpp:
      bitsPerPixel_ = 4;
      break;
    case kColorMode8Bpp:
      bitsPerPixel_ = 8;
      break;
    case kColorMode15Bpp:
    case kColorMode16Bpp:
      bitsPerPixel_ = 16;
      break;
    case kColorMode24Bpp:
      bitsPerPixel_ = 24;
      break;
    case kColorMode32Bpp:
      bitsPerPixel_ = 32;
      break;
    default:
      return;
  }
  const uint64_t rowBytes = (uint64_t{bitmap.width} * bitsPerPixel_ + 7) / 8;
  valid_ = bits != nullptr && bitmap.width > 0 && bitmap.height > 0 && stride >= rowBytes;
  hasAlpha_ = bitsPerPixel_ == 32 && (bitmap.alphaFlags & kAlphaFlagPlane);
  if (bitsPerPixel_ <= 8) {
    const uint32_t entries = 1u << bitsPerPixel_;
    for (uint32_t i = 0; i < entries; ++i) {
      colors_[i] = palette.Resolve(bitmap.colorTable ? bitmap.colorTable[i] : GfxColor::Index(uint8_t(i)));
    }
  }
}

void BitmapSource::ReadRow(uint32_t y, uint32_t x0, uint32_t count, uint32_t* out) const {
  const uint8_t* row = bits_ + size_t{y} * stride_;
  // Four bytes a pixel are blue, green, red and alpha in memory: on a little-endian machine the row as it stands,
  // the top byte cleared as it is copied when the alpha is not used.
  static_assert(std::endian::native == std::endian::little);
  const bool fourBytes = bitsPerPixel_ != 1 && bitsPerPixel_ != 2 && bitsPerPixel_ != 4 && bitsPerPixel_ != 8 &&
                         bitsPerPixel_ != 16 && bitsPerPixel_ != 24;
  if (fourBytes) {
    const uint8_t* pixels = row + 4 * size_t{x0};
    if (hasAlpha_) {
      std::memcpy(out, pixels, size_t{count} * 4);
      return;
    }
    CopyClearingAlpha(out, pixels, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t x = x0 + i;
    switch (bitsPerPixel_) {
      case 1:
      case 2:
      case 4:
      case 8: {
        // The leftmost pixel is in the highest bits.
        const uint32_t bit = x * bitsPerPixel_;
        const uint32_t shift = 8 - bitsPerPixel_ - (bit & 7);
        out[i] = colors_[(row[bit >> 3] >> shift) & ((1u << bitsPerPixel_) - 1)];
        break;
      }
      case 16: {
        const uint32_t v = row[2 * x] | uint32_t{row[2 * x + 1]} << 8;
        out[i] = Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
        break;
      }
      case 24: {
        const uint8_t* p = row + 3 * x;
        out[i] = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        break;
      }
      default: {
        const uint8_t* p = row + 4 * x;
        out[i] = uint32_t{hasAlpha_ ? p[3] : uint8_t{0}} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        break;
      }
    }
  }
}

}  // namespace gfxrender
