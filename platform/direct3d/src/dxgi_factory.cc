/*
 * Lists the machine's graphics adapters and their outputs, and implements the factory that finds
 * an adapter by position or by LUID. An adapter's position in the filtered list is its identity:
 * AdapterLuid turns it into the LUID, so every lookup has to count over GraphicsAdapters. The
 * three exported functions share MakeFactory and differ only in the name under which a failure can
 * be injected.
 */
#include <vector>

#include "device_core.h"
#include "dxgi_objects.h"

namespace dxgi {

std::vector<AdapterDescription> GraphicsAdapters() {
  std::vector<AdapterDescription> graphics;
  for (AdapterDescription& adapter : MachineAdapters()) {
    // Moving is fine here, as MachineAdapters returned a copy. Other kinds leave no gap: with
    // graphics adapters at 0 and 2 and another kind at 1, the last one gets index 1.
    if (adapter.kind == AdapterKind::kGraphics) graphics.push_back(std::move(adapter));
  }
  return graphics;
}

std::vector<OutputDescription> AdapterOutputs(const AdapterDescription& adapter, size_t monitorCount) {
  std::vector<OutputDescription> outputs;
  // Outputs that are not set mean one for each monitor, while a list that is set but empty means
  // no outputs at all.
  if (!adapter.outputs) {
    for (size_t monitor = 0; monitor < monitorCount; ++monitor) outputs.push_back({.monitorIndex = monitor});
    return outputs;
  }
  for (const OutputDescription& output : *adapter.outputs) {
    // With two monitors, an output naming monitor index 2 is dropped, so callers can index their
    // monitor list without a check.
    if (output.monitorIndex < monitorCount) outputs.push_back(output);
  }
  return outputs;
}

namespace {

class Factory final : public win32::ComObject<IDXGIFactory6> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_IDXGIObject, IID_IDXGIFactory, IID_IDXGIFactory1, IID_IDXGIFactory2,
                    IID_IDXGIFactory4, IID_IDXGIFactory6);
  }
  HRESULT GetParent(REFIID, void** parent) override {
    if (parent) *parent = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) override {
    // The IID has to name the same interface as the pointer's type, because the cast hides a
    // mismatch from the compiler.
    return EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_UNSPECIFIED, IID_IDXGIAdapter,
                                      reinterpret_cast<void**>(adapter));
  }

  HRESULT EnumAdapterByLuid(LUID luid, REFIID iid, void** adapter) override {
    if (!adapter) return E_INVALIDARG;
    *adapter = nullptr;
    const std::vector<AdapterDescription> adapters = GraphicsAdapters();
    for (UINT index = 0; index < adapters.size(); ++index) {
      const LUID candidate = AdapterLuid(index);
      if (candidate.LowPart != luid.LowPart || candidate.HighPart != luid.HighPart) continue;
      IDXGIAdapter4* const made = MakeAdapter(this, adapters[index], index);
      const HRESULT result = made->QueryInterface(iid, adapter);
      // QueryInterface took its own reference if it succeeded; dropping the first one leaves the
      // caller as sole owner, or destroys the adapter if the interface is unknown.
      made->Release();
      return result;
    }
    return DXGI_ERROR_NOT_FOUND;
  }

  HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override {
    return EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_UNSPECIFIED, IID_IDXGIAdapter1,
                                      reinterpret_cast<void**>(adapter));
  }

  HRESULT EnumAdapterByGpuPreference(UINT index, DXGI_GPU_PREFERENCE preference, REFIID iid, void** adapter) override {
    if (!adapter) return E_INVALIDARG;
    *adapter = nullptr;
    // The preference is only checked for range; it does not change the order, so an index means
    // the same adapter under each accepted preference.
    if (preference > DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE) return E_INVALIDARG;
    const std::vector<AdapterDescription> adapters = GraphicsAdapters();
    if (index >= adapters.size()) return DXGI_ERROR_NOT_FOUND;
    IDXGIAdapter4* const made = MakeAdapter(this, adapters[index], index);
    const HRESULT result = made->QueryInterface(iid, adapter);
    made->Release();
    return result;
  }

 private:
  ~Factory() override = default;
};

}  // namespace

HRESULT MakeFactory(const char* function, REFIID iid, void** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  HRESULT injected = S_OK;
  if (d3d::InjectedFailure(function, injected)) return injected;
  auto* const made = new Factory;
  const HRESULT result = made->QueryInterface(iid, factory);
  made->Release();
  return result;
}

}  // namespace dxgi

extern "C" {

HRESULT CreateDXGIFactory(REFIID iid, void** factory) {
  return dxgi::MakeFactory("CreateDXGIFactory", iid, factory);
}

HRESULT CreateDXGIFactory1(REFIID iid, void** factory) {
  return dxgi::MakeFactory("CreateDXGIFactory1", iid, factory);
}

HRESULT CreateDXGIFactory2(UINT, REFIID iid, void** factory) {
  return dxgi::MakeFactory("CreateDXGIFactory2", iid, factory);
}

}  // extern "C"
