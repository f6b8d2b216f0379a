#pragma once
// The session's window as the renderer sees it: each present copies the changed rectangles of the presented surface
// into the window's own picture. The host's display loop and the screenshot read that picture. Presents come on
// the session's thread; the picture is guarded by the window's mutex.

#include <cstdint>
#include <mutex>
#include <vector>

#include "gfx/window.h"

namespace host {

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // blue, green, red, unused; top row first
};

// The window is also a window of the machine (win32::PlaceHostWindow), at its place on the screen and of the size of
// its picture, so that the driver can ask where it is.
class HostWindow final : public ovn::gfx::GfxWindow {
 public:
  HostWindow();
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  void Present(const ovn::gfx::WindowFrame& frame) override;
  // Where the window's picture starts on the screen; (0, 0) until the display loop says otherwise.
  void MoveTo(int32_t x, int32_t y);

  // The picture now, when it changed since the generation given; the generation it has.
  bool CopyIfChanged(uint64_t& generation, Picture& picture) const;
  Picture Snapshot() const;
  uint64_t Presents() const;

 private:
  void PlaceOnMachine();  // under mutex_

  mutable std::mutex mutex_;
  int32_t x_ = 0;
  int32_t y_ = 0;
  Picture picture_;
  uint64_t generation_ = 0;
  uint64_t presents_ = 0;
};

}  // namespace host
