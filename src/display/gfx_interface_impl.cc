#include "display/gfx_interface_impl.h"

#include "display/metrics.h"

namespace ovn::gfx {

void* GfxInterfaceImpl::GetMetrics() {
  return &Metrics();
}

}  // namespace ovn::gfx
