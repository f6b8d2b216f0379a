#pragma once
// The DXGI objects of the stand-in. Each holds a copy of what it describes, taken when it was enumerated, and keeps
// its parent alive.

#include "com_query.h"
#include "dxgi.h"
#include "dxgi_machine.h"
#include "win32/monitors.h"

namespace dxgi {

// Adapters are told apart by their place in the machine's list.
inline LUID AdapterLuid(UINT index) {
  return LUID{index + 1, 0};
}

HRESULT MakeFactory(REFIID iid, void** factory);
IDXGIAdapter4* MakeAdapter(IDXGIFactory6* factory, const AdapterDescription& description, UINT index);
IDXGIOutput6* MakeOutput(IDXGIAdapter4* adapter, const win32::MonitorDescription& monitor,
                         const OutputDescription& description);

}  // namespace dxgi
