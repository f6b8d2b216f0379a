#pragma once
// The driver's callback object, handed to the render target: through it the renderer reaches the driver's metrics and
// has the driver make its software H.264 decoder.

#include <cstdint>

namespace ovn::gfx {

class GfxDecoder;

class GfxInterface {
 public:
  virtual ~GfxInterface() = default;
  // The process-wide packet and frame metrics record.
  virtual void* GetMetrics() = 0;
  // A new, uninitialised software H.264 decoder writing outputFormat; convert, when not 0, is a PlaneConverter that
  // the decoder calls in place of its own region copy. Null when memory runs out.
  virtual GfxDecoder* CreateSoftwareDecoder(uint32_t outputFormat, uint64_t convert) = 0;
};

}  // namespace ovn::gfx
