#pragma once
// The DXGI objects of the stand-in. Each holds a copy of what it describes, taken when it was enumerated, and keeps
// its parent alive.

#include "dxgi.h"
#include "dxgi_machine.h"
#include "win32/monitors.h"

namespace dxgi {

// Answers the interfaces in `iids` (and IUnknown) with the object itself.
template <typename... Interfaces>
HRESULT QueryFor(IUnknown* self, REFIID iid, void** object, const Interfaces&... iids) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || ((iid == iids) || ...)) {
    self->AddRef();
    *object = self;
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT MakeFactory(REFIID iid, void** factory);
IDXGIAdapter4* MakeAdapter(IDXGIFactory6* factory, const AdapterDescription& description, UINT index);
IDXGIOutput6* MakeOutput(IDXGIAdapter4* adapter, const win32::MonitorDescription& monitor,
                         const OutputDescription& description);

}  // namespace dxgi
