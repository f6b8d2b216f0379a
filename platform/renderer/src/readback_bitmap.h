#pragma once
// A surface's readback bitmap: reads the surface's pixels and knows whether drawing happened since it was reset.

#include <memory>

#include "canvas.h"
#include "gfx/surface.h"

namespace gfxrender {

class ReadbackBitmap final : public ovn::gfx::GfxBitmap {
 public:
  explicit ReadbackBitmap(std::shared_ptr<Canvas> canvas);

  bool Changed() const override;
  bool CopyOut(const base::Rect& region, bool flag, uint8_t* destination, uint32_t stride, uint8_t firstFrame) override;
  void ResetChanged() override;
  void Release() override { delete this; }

 private:
  std::shared_ptr<Canvas> canvas_;
  uint64_t seenDrawCount_ = 0;
};

}  // namespace gfxrender
