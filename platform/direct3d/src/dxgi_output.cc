#include <algorithm>

#include "dxgi_objects.h"

namespace dxgi {

namespace {

class Output final : public win32::ComObject<IDXGIOutput6> {
 public:
  Output(IDXGIAdapter4* adapter, const win32::MonitorDescription& monitor, const OutputDescription& description)
      : adapter_(adapter), monitor_(monitor), description_(description) {
    adapter_->AddRef();
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_IDXGIObject, IID_IDXGIOutput, IID_IDXGIOutput6);
  }
  HRESULT GetParent(REFIID iid, void** parent) override { return adapter_->QueryInterface(iid, parent); }

  HRESULT GetDesc(DXGI_OUTPUT_DESC* description) override {
    if (!description) return E_INVALIDARG;
    DXGI_OUTPUT_DESC1 full{};
    GetDesc1(&full);
    *description = DXGI_OUTPUT_DESC{};
    std::copy(std::begin(full.DeviceName), std::end(full.DeviceName), description->DeviceName);
    description->DesktopCoordinates = full.DesktopCoordinates;
    description->AttachedToDesktop = full.AttachedToDesktop;
    description->Rotation = full.Rotation;
    description->Monitor = full.Monitor;
    return S_OK;
  }

  HRESULT GetDesc1(DXGI_OUTPUT_DESC1* description) override {
    if (!description) return E_INVALIDARG;
    *description = DXGI_OUTPUT_DESC1{};
    const size_t nameLength = std::min(monitor_.deviceName.size(), kDxgiDeviceNameLength - 1);
    std::copy_n(monitor_.deviceName.begin(), nameLength, description->DeviceName);
    description->DesktopCoordinates = monitor_.rect;
    description->AttachedToDesktop = TRUE;
    description->Rotation = DXGI_MODE_ROTATION_IDENTITY;
    description->Monitor = monitor_.handle;
    description->BitsPerColor = description_.bitsPerColor;
    description->ColorSpace = description_.colorSpace;
    return S_OK;
  }

 private:
  ~Output() override { adapter_->Release(); }

  IDXGIAdapter4* const adapter_;
  const win32::MonitorDescription monitor_;
  const OutputDescription description_;
};

}  // namespace

IDXGIOutput6* MakeOutput(IDXGIAdapter4* adapter, const win32::MonitorDescription& monitor,
                         const OutputDescription& description) {
  return new Output(adapter, monitor, description);
}

}  // namespace dxgi
