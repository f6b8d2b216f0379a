#pragma once
// What the shared-surface tests draw and check: one fixed picture, whose every pixel follows from its position,
// and the validator that admits the capture helper with the token of VDQX_CAPTURE_TOKEN.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/geometry.h"
#include "shared_surfaces/memory/surface_object.h"
#include "shared_surfaces/server/gbuffer_interfaces.h"
#include "surface_client.h"

namespace surface_test {

inline constexpr const char* kCaptureModule = "OVNSESSIONCAPTUREHELPER";

// Blue, green, red, unused, of the pixel at (x, y) of the surface.
inline uint32_t PixelAt(int32_t x, int32_t y) {
  const auto blue = static_cast<uint32_t>((x * 7 + y * 3) & 0xFF);
  const auto green = static_cast<uint32_t>(x & 0xFF);
  const auto red = static_cast<uint32_t>(y & 0xFF);
  return blue | (green << 8) | (red << 16);
}

inline void DrawPicture(const base::Rect& region, uint8_t* destination, uint32_t stride) {
  for (int32_t y = region.top; y < region.bottom; ++y) {
    auto* row = destination + size_t(y - region.top) * stride;
    for (int32_t x = region.left; x < region.right; ++x) {
      const uint32_t pixel = PixelAt(x, y);
      std::memcpy(row + size_t(x - region.left) * 4, &pixel, 4);
    }
  }
}

inline gbuffer::ConnectionValidator TokenValidator() {
  return [](uint32_t, const std::string& module, const std::string& token, std::string& answer) {
    const char* expected = std::getenv("VDQX_CAPTURE_TOKEN");
    if (module != kCaptureModule || !expected || !*expected || token != expected) return false;
    answer = "OK";
    return true;
  };
}

inline gbuffer::HeaderV2* HeaderOf(const surface_reader::SurfaceClient& client) {
  auto* segment = static_cast<gbuffer::SegmentV4*>(client.SegmentObject());
  if (!segment || !segment->Get()) return nullptr;
  return segment->Get()->find<gbuffer::HeaderV2>(client.ObjectName().c_str()).first;
}

}  // namespace surface_test
