#pragma once
// The DXGI objects of the stand-in. Each holds a copy of what it describes, taken when it was enumerated, and keeps
// its parent alive.

#include <vector>

#include "com_query.h"
#include "dxgi.h"
#include "dxgi_machine.h"
#include "win32/monitors.h"

namespace dxgi {

// Adapters are told apart by their place in the machine's list.
inline LUID AdapterLuid(UINT index) {
  return LUID{index + 1, 0};
}

// The graphics adapters of the machine, in its order; neural processors are DXCore's alone.
std::vector<AdapterDescription> GraphicsAdapters();
// The adapter's outputs that show one of the monitors; every monitor when the adapter lists none.
std::vector<OutputDescription> AdapterOutputs(const AdapterDescription& adapter, size_t monitorCount);

// Fails when a test armed the creation function to.
HRESULT MakeFactory(const char* function, REFIID iid, void** factory);
IDXGIAdapter4* MakeAdapter(IDXGIFactory6* factory, const AdapterDescription& description, UINT index);
IDXGIOutput6* MakeOutput(IDXGIAdapter4* adapter, const win32::MonitorDescription& monitor,
                         const OutputDescription& description);

}  // namespace dxgi
