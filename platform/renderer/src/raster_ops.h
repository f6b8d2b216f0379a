#pragma once
// The 256 raster operations, from one template: bit by bit, the result is bit 4P + 2S + D of the code, where P is the
// brush, S the source and D the destination. Each code gets its own row loops, which the compiler reduces to the few
// logic operations that the code needs.

#include <array>
#include <cstdint>
#include <utility>

namespace gfxrender {

// A surface pixel is 0x00RRGGBB: what a raster operation makes of the unused top byte is dropped as it is written.
inline constexpr uint32_t kPixelColourBits = 0x00FFFFFF;

[[gnu::always_inline]] constexpr uint32_t ApplyRop(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t result = 0;
  // Unrolled, the tests of a known code fold away and a row loop keeps only the logic operations.
#pragma GCC unroll 8
  for (int minterm = 0; minterm < 8; ++minterm) {
    if (!((code >> minterm) & 1)) continue;
    const uint32_t pp = (minterm & 4) ? p : ~p;
    const uint32_t ss = (minterm & 2) ? s : ~s;
    const uint32_t dd = (minterm & 1) ? d : ~d;
    result |= pp & ss & dd;
  }
  return result;
}

// The brush of a row: one colour for a solid brush, else a row of pattern pixels.
struct BrushPixels {
  const uint32_t* row = nullptr;  // null: every pixel is colour
  uint32_t colour = 0;
};

// One row: destination pixels combined with a source row (null for operations without a source) and the brush,
// written as surface pixels.
using RopRow = void (*)(uint32_t* destination, const uint32_t* source, BrushPixels brush, int count);

// The source and the brush row never overlap the destination (the caller copies a source that would); saying so,
// and choosing the loop once a row rather than once a pixel, lets the loops be vectorised.
template <uint8_t Code>
void RopRowFor(uint32_t* __restrict destination, const uint32_t* __restrict source, BrushPixels brush, int count) {
  const uint32_t* __restrict pattern = brush.row;
  const uint32_t p = brush.colour;
  if (!source && !pattern) {
    for (int i = 0; i < count; ++i) destination[i] = ApplyRop(Code, p, 0, destination[i]) & kPixelColourBits;
  } else if (!source) {
    for (int i = 0; i < count; ++i) destination[i] = ApplyRop(Code, pattern[i], 0, destination[i]) & kPixelColourBits;
  } else if (!pattern) {
    for (int i = 0; i < count; ++i) destination[i] = ApplyRop(Code, p, source[i], destination[i]) & kPixelColourBits;
  } else {
    for (int i = 0; i < count; ++i)
      destination[i] = ApplyRop(Code, pattern[i], source[i], destination[i]) & kPixelColourBits;
  }
}

template <size_t... Codes>
constexpr std::array<RopRow, 256> MakeRopRows(std::index_sequence<Codes...>) {
  return {&RopRowFor<static_cast<uint8_t>(Codes)>...};
}

inline constexpr std::array<RopRow, 256> kRopRows = MakeRopRows(std::make_index_sequence<256>{});

static_assert(ApplyRop(0xCC, 1, 0xABCDEF, 7) == 0xABCDEF);
static_assert(ApplyRop(0xF0, 0x123456, 0, 7) == 0x123456);
static_assert(ApplyRop(0x66, 0, 0xFF00FF, 0x0F0F0F) == (0xFF00FF ^ 0x0F0F0F));
static_assert(ApplyRop(0x00, 5, 6, 7) == 0 && ApplyRop(0xFF, 5, 6, 7) == 0xFFFFFFFF);

}  // namespace gfxrender
