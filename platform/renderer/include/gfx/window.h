#pragma once
// What a window handle designates in this build: the host's window. A present hands it the pixels of the presented
// surface and the rectangles that changed since the last present; the window copies those and shows them. The window
// is called on the presenting thread and does its own locking. A handle of 0 designates no window.
//
// Each window object is registered with the machine while it lives, so that a handle which is no live window object
// is known as such and never called through.

#include <cstdint>
#include <span>

#include "base/geometry.h"
#include "win32/window_objects.h"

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

  // The live window object of the handle; null for any other value.
  static GfxWindow* FromHandle(uint64_t handle) {
    return win32::IsWindowObject(handle) ? reinterpret_cast<GfxWindow*>(handle) : nullptr;
  }
  uint64_t Handle() { return reinterpret_cast<uint64_t>(this); }

 protected:
  GfxWindow() { win32::RegisterWindowObject(this); }
  GfxWindow(const GfxWindow&) : GfxWindow() {}
  GfxWindow& operator=(const GfxWindow&) { return *this; }
  ~GfxWindow() { win32::UnregisterWindowObject(this); }
};

}  // namespace ovn::gfx
