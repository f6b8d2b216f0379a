#include "readback_bitmap.h"

#include <cstring>

namespace gfxrender {

ReadbackBitmap::ReadbackBitmap(std::shared_ptr<Canvas> canvas) : canvas_(std::move(canvas)) {
  const std::lock_guard hold(canvas_->lock);
  seenDrawCount_ = canvas_->drawCount;
}

bool ReadbackBitmap::Changed() const {
  const std::lock_guard hold(canvas_->lock);
  return canvas_->drawCount != seenDrawCount_;
}

void ReadbackBitmap::ResetChanged() {
  const std::lock_guard hold(canvas_->lock);
  seenDrawCount_ = canvas_->drawCount;
}

bool ReadbackBitmap::CopyOut(const base::Rect& region, bool, uint8_t* destination, uint32_t stride, uint8_t) {
  if (!destination) return false;
  const std::lock_guard hold(canvas_->lock);
  const base::Rect bounds = canvas_->Bounds();
  const base::Rect area = region == base::Rect{} ? bounds : region;
  if (area.IsEmpty() || !bounds.Contains(area)) return false;
  const size_t rowBytes = size_t(area.Width()) * 4;
  if (stride < rowBytes) return false;
  // Whole rows into rows of the same length are one block: one copy of it lets memcpy take its path for large
  // blocks, which writes past the cache, where a copy a row cannot.
  if (canvas_->textLayer.empty() && area.Width() == int32_t(canvas_->width) && stride == rowBytes) {
    std::memcpy(destination, canvas_->Row(area.top), rowBytes * size_t(area.Height()));
    return true;
  }
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint8_t* out = destination + size_t(y - area.top) * stride;
    if (canvas_->textLayer.empty()) {
      std::memcpy(out, canvas_->Row(y) + area.left, rowBytes);
      continue;
    }
    const size_t row = size_t(y) * canvas_->width;
    for (int32_t x = area.left; x < area.right; ++x) {
      const uint32_t pixel = canvas_->Shown(row + x);
      std::memcpy(out + size_t(x - area.left) * 4, &pixel, 4);
    }
  }
  return true;
}

}  // namespace gfxrender
