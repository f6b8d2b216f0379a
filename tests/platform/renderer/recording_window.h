#pragma once
// A window that keeps what the presents showed: every present's changed rectangles, and the picture they add up to.

#include <cstdint>
#include <vector>

#include "gfx/window.h"

namespace gfxtest {

class RecordingWindow final : public ovn::gfx::GfxWindow {
 public:
  void Present(const ovn::gfx::WindowFrame& frame) override {
    presents.push_back({frame.changed.begin(), frame.changed.end()});
    width = frame.width;
    height = frame.height;
    if (pixels.size() != size_t(frame.width) * frame.height) pixels.assign(size_t(frame.width) * frame.height, 0);
    for (const base::Rect& r : frame.changed) {
      for (int32_t y = r.top; y < r.bottom; ++y) {
        for (int32_t x = r.left; x < r.right; ++x) {
          const uint8_t* p = frame.pixels + size_t(y) * frame.stride + size_t(x) * 4;
          pixels[size_t(y) * width + x] = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
      }
    }
  }
  // 0x00RRGGBB of a pixel the window shows.
  uint32_t At(int32_t x, int32_t y) const { return pixels.at(size_t(y) * width + x); }
  size_t Presents() const { return presents.size(); }

  std::vector<std::vector<base::Rect>> presents;
  std::vector<uint32_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace gfxtest
