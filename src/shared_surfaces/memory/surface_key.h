#pragma once
// SharedSurfaceKey names one shared instance: a region of a display surface published for one object version.
// Keys order lexicographically; the surface id compares unsigned, the rest as signed 32-bit values.

#include <compare>
#include <cstdint>
#include <tuple>

#include "base/geometry.h"

namespace gbuffer {

struct SharedSurfaceKey {
  uint32_t surfaceId = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  uint32_t objectVersion = 0;

  SharedSurfaceKey() = default;
  SharedSurfaceKey(uint32_t surface, const base::Rect& region, uint32_t version)
      : surfaceId(surface),
        left(region.left),
        top(region.top),
        right(region.right),
        bottom(region.bottom),
        objectVersion(version) {}

  base::Rect Region() const { return {left, top, right, bottom}; }
  // Four zeros: every instance of the surface (UpdateSurface) or the whole surface (a subscription).
  bool RegionIsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }

  friend auto operator<=>(const SharedSurfaceKey&, const SharedSurfaceKey&) = default;
  friend bool operator==(const SharedSurfaceKey&, const SharedSurfaceKey&) = default;
};

}  // namespace gbuffer
