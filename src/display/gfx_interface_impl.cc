/*
 * Gives the renderer library the shared metrics record and software decoders made on request.
 */
#include "display/gfx_interface_impl.h"

#include <new>

#include "display/metrics.h"
#include "display/video/core_avc_decoder.h"

namespace ovn::gfx {

void* GfxInterfaceImpl::GetMetrics() {
  return &Metrics();
}

// Running out of memory yields null, not an exception.
GfxDecoder* GfxInterfaceImpl::CreateSoftwareDecoder(uint32_t outputFormat, uint64_t convert) {
  return new (std::nothrow) CoreAVCDecoder(outputFormat, reinterpret_cast<PlaneConverter>(convert));
}

}  // namespace ovn::gfx
