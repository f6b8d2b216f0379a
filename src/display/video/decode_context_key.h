#pragma once
// The key of a video decode context: a rectangle context (made by the image commands) is keyed by its rectangle, a
// numbered context (made by the loss-tolerant commands) by its number. Ordered by k3, then k2, k1 and k0.

#include <compare>
#include <cstdint>

#include "base/geometry.h"

namespace ovn::gfx {

struct DecodeContextKey {
  int32_t k0 = 0;
  int32_t k1 = 0;
  int32_t k2 = 0;
  int32_t k3 = 0;

  static constexpr DecodeContextKey ForRectangle(const base::Rect& r) { return {r.bottom, r.right, r.top, r.left}; }
  // The number as a signed byte widened to 32 bits: numbers 128 to 255 become negative, on creation and decoding
  // alike.
  static constexpr DecodeContextKey ForNumber(uint8_t number) { return {int32_t(int8_t(number)), 0, 0, 0}; }

  friend constexpr bool operator==(const DecodeContextKey&, const DecodeContextKey&) = default;
  friend constexpr std::strong_ordering operator<=>(const DecodeContextKey& a, const DecodeContextKey& b) {
    if (const auto c = a.k3 <=> b.k3; c != 0) return c;
    if (const auto c = a.k2 <=> b.k2; c != 0) return c;
    if (const auto c = a.k1 <=> b.k1; c != 0) return c;
    return a.k0 <=> b.k0;
  }
};

}  // namespace ovn::gfx
