#pragma once
// The four-byte colour of the command stream, the palette and the colour tables of bitmaps.

#include <cstdint>

namespace ovn::gfx {

enum class ColorKind : uint8_t {
  kDirect = 1,        // bytes 0 to 2 are red, green and blue
  kPaletteIndex = 3,  // byte 0 selects an entry of the renderer's palette
};

struct GfxColor {
  uint8_t redOrIndex = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  ColorKind kind = ColorKind::kDirect;

  static constexpr GfxColor Rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, ColorKind::kDirect}; }
  static constexpr GfxColor Index(uint8_t i) { return {i, 0, 0, ColorKind::kPaletteIndex}; }
  // The colour as the u32 that brush operations take: byte 0 in the low bits.
  constexpr uint32_t Packed() const {
    return uint32_t{redOrIndex} | uint32_t{green} << 8 | uint32_t{blue} << 16 | uint32_t(kind) << 24;
  }
  static constexpr GfxColor FromPacked(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), ColorKind(uint8_t(v >> 24))};
  }
  friend constexpr bool operator==(const GfxColor&, const GfxColor&) = default;
};
static_assert(sizeof(GfxColor) == 4);

inline constexpr uint32_t kPaletteEntries = 256;

}  // namespace ovn::gfx
