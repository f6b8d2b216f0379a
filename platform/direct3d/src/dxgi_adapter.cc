/*
 * Implements the adapter object that the factory hands out: its description in three layouts, its
 * outputs and its parent. GetDesc3 does the work for the description, and the two older forms copy
 * their fields from it. Outputs are worked out anew on each call, so they follow changes to the
 * machine's monitors.
 */
#include <algorithm>
#include <vector>

#include "dxgi_objects.h"

namespace dxgi {

namespace {

class Adapter final : public win32::ComObject<IDXGIAdapter4> {
 public:
  Adapter(IDXGIFactory6* factory, const AdapterDescription& description, UINT index)
      : factory_(factory), description_(description), index_(index) {
    // The adapter owns a reference to its factory until its destructor, so GetParent works even
    // after the caller has released the factory.
    factory_->AddRef();
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_IDXGIObject, IID_IDXGIAdapter, IID_IDXGIAdapter1, IID_IDXGIAdapter4);
  }
  HRESULT GetParent(REFIID iid, void** parent) override { return factory_->QueryInterface(iid, parent); }

  HRESULT EnumOutputs(UINT index, IDXGIOutput** output) override {
    if (!output) return E_INVALIDARG;
    *output = nullptr;
    const std::vector<win32::MonitorDescription> monitors = win32::MachineMonitors();
    // The index counts the outputs left after filtering, not monitors. The filter gets the size of
    // this same monitor list, which keeps the monitorIndex lookup below in range.
    const std::vector<OutputDescription> outputs = AdapterOutputs(description_, monitors.size());
    if (index >= outputs.size()) return DXGI_ERROR_NOT_FOUND;
    *output = MakeOutput(this, monitors[outputs[index].monitorIndex], outputs[index]);
    return S_OK;
  }

  HRESULT GetDesc(DXGI_ADAPTER_DESC* description) override {
    if (!description) return E_INVALIDARG;
    DXGI_ADAPTER_DESC3 full{};
    // The result can be ignored: GetDesc3 fails only for a null pointer.
    GetDesc3(&full);
    *description = DXGI_ADAPTER_DESC{};
    std::copy(std::begin(full.Description), std::end(full.Description), description->Description);
    description->VendorId = full.VendorId;
    description->DeviceId = full.DeviceId;
    description->AdapterLuid = full.AdapterLuid;
    return S_OK;
  }

  HRESULT GetDesc1(DXGI_ADAPTER_DESC1* description) override {
    if (!description) return E_INVALIDARG;
    DXGI_ADAPTER_DESC3 full{};
    GetDesc3(&full);
    *description = DXGI_ADAPTER_DESC1{};
    std::copy(std::begin(full.Description), std::end(full.Description), description->Description);
    description->VendorId = full.VendorId;
    description->DeviceId = full.DeviceId;
    description->AdapterLuid = full.AdapterLuid;
    description->Flags = full.Flags;
    return S_OK;
  }

  HRESULT GetDesc3(DXGI_ADAPTER_DESC3* description) override {
    if (!description) return E_INVALIDARG;
    *description = DXGI_ADAPTER_DESC3{};
    // One element is held back for the terminator, which the zeroed structure already supplies; a
    // name of kDxgiDescriptionLength characters loses its last one.
    const size_t length = std::min(description_.description.size(), kDxgiDescriptionLength - 1);
    std::copy_n(description_.description.begin(), length, description->Description);
    description->VendorId = description_.vendorId;
    description->DeviceId = description_.deviceId;
    description->AdapterLuid = AdapterLuid(index_);
    description->Flags = description_.software ? DXGI_ADAPTER_FLAG_SOFTWARE : 0;
    return S_OK;
  }

 private:
  ~Adapter() override { factory_->Release(); }

  IDXGIFactory6* const factory_;
  const AdapterDescription description_;
  const UINT index_;
};

}  // namespace

// The caller owns the new object's first reference and must release it after taking the interface
// it wants.
IDXGIAdapter4* MakeAdapter(IDXGIFactory6* factory, const AdapterDescription& description, UINT index) {
  return new Adapter(factory, description, index);
}

}  // namespace dxgi
