/*
 * Keeps its own copy of the presented picture and hands out further copies to readers, all under
 * one mutex. A generation counter, raised by each present that is taken over, lets a reader skip a
 * picture it already has. Changes of size and place are also passed on to the machine's window, so
 * that its rectangle follows the picture.
 */
#include "host_window.h"

#include <algorithm>
#include <cstring>

#include "win32/window.h"

namespace host {

namespace {
constexpr uint32_t kBytesPerPixel = 4;
}

HostWindow::HostWindow() {
  const std::lock_guard lock(mutex_);
  PlaceOnMachine();
}

HostWindow::~HostWindow() {
  win32::RemoveHostWindow(reinterpret_cast<HWND>(Handle()));
}

void HostWindow::PlaceOnMachine() {
  const RECT rect{x_, y_, x_ + static_cast<LONG>(picture_.width), y_ + static_cast<LONG>(picture_.height)};
  win32::PlaceHostWindow(reinterpret_cast<HWND>(Handle()), rect);
}

void HostWindow::MoveTo(int32_t x, int32_t y) {
  const std::lock_guard lock(mutex_);
  if (x == x_ && y == y_) return;
  x_ = x;
  y_ = y;
  PlaceOnMachine();
}

void HostWindow::Present(const ovn::gfx::WindowFrame& frame) {
  const std::lock_guard lock(mutex_);
  ++presents_;
  // A frame dropped here still counts as a present but leaves the generation alone. The stride may
  // exceed a row, not fall short of it: a width of 1920 needs at least 7680 bytes.
  if (!frame.pixels || frame.stride < size_t{frame.width} * kBytesPerPixel) return;
  const bool resized = frame.width != picture_.width || frame.height != picture_.height;
  if (resized) {
    picture_.width = frame.width;
    picture_.height = frame.height;
    picture_.pixels.assign(size_t{frame.width} * frame.height * kBytesPerPixel, 0);
    PlaceOnMachine();
  }
  const auto copyRows = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Clipping keeps the copy inside both buffers: a left edge of -5 becomes 0, and a rectangle
    // with nothing left copies nothing. Source rows step by the stride, the picture's rows are
    // packed.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min<int32_t>(right, static_cast<int32_t>(frame.width));
    bottom = std::min<int32_t>(bottom, static_cast<int32_t>(frame.height));
    if (right <= left || bottom <= top) return;
    const size_t rowBytes = size_t(right - left) * kBytesPerPixel;
    for (int32_t y = top; y < bottom; ++y)
      std::memcpy(&picture_.pixels[(size_t(y) * frame.width + left) * kBytesPerPixel],
                  frame.pixels + size_t(y) * frame.stride + size_t(left) * kBytesPerPixel, rowBytes);
  };
  // A window of a new size takes the whole frame; otherwise only what changed.
  if (resized) {
    copyRows(0, 0, static_cast<int32_t>(frame.width), static_cast<int32_t>(frame.height));
  } else {
    for (const base::Rect& rect : frame.changed) copyRows(rect.left, rect.top, rect.right, rect.bottom);
  }
  ++generation_;
}

bool HostWindow::CopyIfChanged(uint64_t& generation, Picture& picture) const {
  const std::lock_guard lock(mutex_);
  // A reader that starts at 0 gets nothing until the first accepted present; setting its value
  // back to 0 later fetches the current picture again.
  if (generation == generation_) return false;
  generation = generation_;
  picture = picture_;
  return true;
}

Picture HostWindow::Snapshot() const {
  const std::lock_guard lock(mutex_);
  return picture_;
}

uint64_t HostWindow::Presents() const {
  const std::lock_guard lock(mutex_);
  return presents_;
}

}  // namespace host
