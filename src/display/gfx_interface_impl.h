#pragma once
// The driver's callback object for the renderer library.

#include "gfx/gfx_interface.h"

namespace ovn::gfx {

class GfxInterfaceImpl final : public GfxInterface {
 public:
  void* GetMetrics() override;
  GfxDecoder* CreateSoftwareDecoder(uint32_t outputFormat, uint64_t convert) override;
};

}  // namespace ovn::gfx
