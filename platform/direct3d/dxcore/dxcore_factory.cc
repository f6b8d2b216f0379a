// DXCore.dll: lists of the machine's adapters by workload and hardware type.

#include <vector>

#include "com_query.h"
#include "dxcore.h"
#include "dxgi_machine.h"

namespace {

using dxgi::QueryFor;

class AdapterList final : public win32::ComObject<IDXCoreAdapterList> {
 public:
  explicit AdapterList(std::vector<dxgi::AdapterDescription> adapters) : adapters_(std::move(adapters)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_IDXCoreAdapterList);
  }
  UINT32 GetAdapterCount() override { return static_cast<UINT32>(adapters_.size()); }

 private:
  ~AdapterList() override = default;
  const std::vector<dxgi::AdapterDescription> adapters_;
};

// Which kinds of adapter a hardware-type filter lets through. The machine's graphics adapters have no compute or
// media accelerators of their own.
bool Passes(const dxgi::AdapterDescription& adapter, DXCoreHardwareTypeFilterFlags filter) {
  const auto flags = static_cast<UINT>(filter);
  if (adapter.kind == dxgi::AdapterKind::kNeuralProcessor) {
    return (flags & static_cast<UINT>(DXCoreHardwareTypeFilterFlags::NPU)) != 0;
  }
  return (flags & static_cast<UINT>(DXCoreHardwareTypeFilterFlags::GPU)) != 0;
}

// Neural processors run machine learning only; graphics adapters run every workload.
bool Runs(const dxgi::AdapterDescription& adapter, DXCoreWorkload workload) {
  return adapter.kind == dxgi::AdapterKind::kGraphics || workload == DXCoreWorkload::MachineLearning;
}

class Factory final : public win32::ComObject<IDXCoreAdapterFactory1> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_IDXCoreAdapterFactory, IID_IDXCoreAdapterFactory1);
  }

  HRESULT CreateAdapterListByWorkload(DXCoreWorkload workload, DXCoreRuntimeFilterFlags,
                                      DXCoreHardwareTypeFilterFlags hardwareTypeFilter, REFIID iid,
                                      void** list) override {
    if (!list || static_cast<UINT>(workload) > static_cast<UINT>(DXCoreWorkload::MachineLearning) ||
        hardwareTypeFilter == DXCoreHardwareTypeFilterFlags::None) {
      return E_INVALIDARG;
    }
    std::vector<dxgi::AdapterDescription> matching;
    for (dxgi::AdapterDescription& adapter : dxgi::MachineAdapters()) {
      if (Runs(adapter, workload) && Passes(adapter, hardwareTypeFilter)) matching.push_back(std::move(adapter));
    }
    return Answer(std::move(matching), iid, list);
  }

 private:
  ~Factory() override = default;

  static HRESULT Answer(std::vector<dxgi::AdapterDescription> adapters, REFIID iid, void** list) {
    auto* const made = new AdapterList(std::move(adapters));
    const HRESULT result = made->QueryInterface(iid, list);
    made->Release();
    return result;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DXCoreCreateAdapterFactory(REFIID iid, void** factory) {
  if (!factory) return E_POINTER;
  auto* const made = new Factory;
  const HRESULT result = made->QueryInterface(iid, factory);
  made->Release();
  return result;
}
