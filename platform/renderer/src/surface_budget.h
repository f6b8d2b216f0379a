#pragma once
// What surfaces may cost: a side of 1 to 16384 pixels, and all surfaces of the process together at most 1 GiB.

#include <cstdint>

#include "gfx/surface.h"

namespace gfxrender {

inline constexpr uint32_t kMaxSurfaceSide = ovn::gfx::kMaxSurfaceSide;
inline constexpr uint64_t kMaxSurfaceBytes = uint64_t{1} << 30;

// Reserves the bytes of a surface of this size; false when the size or the total is refused.
bool ReserveSurfaceBytes(uint32_t width, uint32_t height);
void ReturnSurfaceBytes(uint32_t width, uint32_t height);

}  // namespace gfxrender
