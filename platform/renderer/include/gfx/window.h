#pragma once
// What a window handle designates in this build: the host's window. A present hands it the pixels of the presented
// surface and the rectangles that changed since the last present; the window copies those and shows them. The window
// is called on the presenting thread and does its own locking. A handle of 0 designates no window.

#include <cstdint>
#include <span>

#include "base/geometry.h"

namespace ovn::gfx {

struct WindowFrame {
  const uint8_t* pixels = nullptr;  // blue, green, red, unused; top row first
  uint32_t stride = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const base::Rect> changed;  // inside the frame, not overlapping
};

class GfxWindow {
 public:
  virtual void Present(const WindowFrame& frame) = 0;

  static GfxWindow* FromHandle(uint64_t handle) { return reinterpret_cast<GfxWindow*>(handle); }
  uint64_t Handle() { return reinterpret_cast<uint64_t>(this); }

 protected:
  ~GfxWindow() = default;
};

}  // namespace ovn::gfx
