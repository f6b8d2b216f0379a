#pragma once
// The driver's callback object, handed to the render target: through it the renderer reaches the driver's metrics.

namespace ovn::gfx {

class GfxInterface {
 public:
  virtual ~GfxInterface() = default;
  // The process-wide packet and frame metrics record.
  virtual void* GetMetrics() = 0;
};

}  // namespace ovn::gfx
