/*
 * Keeps one process-wide total of surface bytes, at four per pixel, which a successful reservation
 * raises and a return lowers.
 */
#include "surface_budget.h"

#include <atomic>

namespace gfxrender {
namespace {

std::atomic<uint64_t> surfaceBytes{0};

uint64_t BytesOf(uint32_t width, uint32_t height) {
  return uint64_t{width} * height * 4;
}

}  // namespace

bool ReserveSurfaceBytes(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return false;
  const uint64_t bytes = BytesOf(width, height);
  uint64_t used = surfaceBytes.load();
  // A failed exchange reloads used, so the limit is checked again against the current total before
  // each attempt.
  do {
    if (used + bytes > kMaxSurfaceBytes) return false;
  } while (!surfaceBytes.compare_exchange_weak(used, used + bytes));
  return true;
}

void ReturnSurfaceBytes(uint32_t width, uint32_t height) {
  surfaceBytes.fetch_sub(BytesOf(width, height));
}

}  // namespace gfxrender
