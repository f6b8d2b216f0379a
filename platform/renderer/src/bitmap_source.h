#pragma once
// Rows of a bitmap that the server sent, turned into 0x00RRGGBB pixels (with the alpha byte on top when the bitmap
// carries alpha). Paletted pixels select an entry of the bitmap's colour table, whose palette indices are looked up
// in the renderer's palette.

#include <array>
#include <cstdint>

#include "gfx/bitmap_description.h"
#include "palette.h"

namespace gfxrender {

class BitmapSource {
 public:
  BitmapSource(const ovn::gfx::BitmapDescription& bitmap, const uint8_t* bits, uint32_t stride, const Palette& palette);

  // A mode that can be drawn, bits, and rows long enough for the width.
  bool Valid() const { return valid_; }
  bool HasAlpha() const { return hasAlpha_; }
  uint32_t Width() const { return bitmap_.width; }
  uint32_t Height() const { return bitmap_.height; }
  void ReadRow(uint32_t y, uint32_t x0, uint32_t count, uint32_t* out) const;

 private:
  ovn::gfx::BitmapDescription bitmap_;
  const uint8_t* bits_;
  uint32_t stride_;
  uint32_t bitsPerPixel_ = 0;
  bool valid_ = false;
  bool hasAlpha_ = false;
  std::array<uint32_t, ovn::gfx::kPaletteEntries> colors_{};  // resolved colour table of a paletted bitmap
};

}  // namespace gfxrender
