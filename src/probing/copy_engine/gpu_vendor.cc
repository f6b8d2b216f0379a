#include "probing/copy_engine/gpu_vendor.h"

#include "trace/trace.h"

namespace CopyEngine {

namespace {

struct VendorRow {
  uint32_t pciId;
  GpuVendor vendor;
  const char* name;
};

constexpr VendorRow kVendors[] = {
    {kPciVendorMicrosoft, GpuVendor::Warp, "Warp"},
    {kPciVendorNvidia, GpuVendor::Nvidia, "Nvidia"},
    {kPciVendorAmd, GpuVendor::Amd, "Amd"},
    {kPciVendorIntel, GpuVendor::Intel, "Intel"},
};

constexpr const char* kUnknownVendorName = "UNKNOWN";

bool ArchitectureIsDiscrete(ID3D12Device* device) {
  D3D12_FEATURE_DATA_ARCHITECTURE architecture{};
  const HRESULT result = device->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture, sizeof architecture);
  if (FAILED(result)) {
    DVQ_TRACE(DVQ_ERROR, "IsPrimaryDisplayDGPU: CheckFeatureSupport failed, hr = 0x%x", static_cast<unsigned>(result));
    return false;
  }
  return !architecture.UMA;
}

}  // namespace

GpuVendor GpuVendorFromPciId(uint32_t pciVendorId) {
  for (const VendorRow& row : kVendors) {
    if (row.pciId == pciVendorId) return row.vendor;
  }
  return GpuVendor::Unknown;
}

const char* GpuVendorName(GpuVendor vendor) {
  for (const VendorRow& row : kVendors) {
    if (row.vendor == vendor) return row.name;
  }
  return kUnknownVendorName;
}

HRESULT GetDxgiAdapterFromD3D11Device(const win32::ComPtr<ID3D11Device>& device, win32::ComPtr<IDXGIAdapter>& adapter) {
  adapter.Reset();
  if (!device) return E_INVALIDARG;
  win32::ComPtr<IDXGIDevice> dxgiDevice;
  HRESULT result = device.As(dxgiDevice);
  if (FAILED(result)) {
    DVQ_TRACE(DVQ_ERROR, "CopyEngine::GetDxgiAdapterFromD3D11Device: no IDXGIDevice, hr = 0x%x",
              static_cast<unsigned>(result));
    return result;
  }
  result = dxgiDevice->GetAdapter(adapter.ReleaseAndGetAddressOf());
  if (FAILED(result)) {
    DVQ_TRACE(DVQ_ERROR, "CopyEngine::GetDxgiAdapterFromD3D11Device: GetAdapter failed, hr = 0x%x",
              static_cast<unsigned>(result));
    adapter.Reset();
    return result;
  }
  return S_OK;
}

HRESULT GetDxgiAdapter1FromD3D11Device(const win32::ComPtr<ID3D11Device>& device,
                                       win32::ComPtr<IDXGIAdapter1>& adapter) {
  win32::ComPtr<IDXGIAdapter> plain;
  const HRESULT found = GetDxgiAdapterFromD3D11Device(device, plain);
  if (FAILED(found)) {
    adapter.Reset();
    return found;
  }
  const HRESULT result = plain.As(adapter);
  if (FAILED(result)) {
    DVQ_TRACE(DVQ_ERROR, "CopyEngine::GetDxgiAdapter1FromD3D11Device: no IDXGIAdapter1, hr = 0x%x",
              static_cast<unsigned>(result));
  }
  return result;
}

bool IsPrimaryDisplayDGPU(ID3D12Device* device) {
  return device && ArchitectureIsDiscrete(device);
}

bool IsPrimaryDisplayDGPU(IDXGIAdapter* adapter) {
  if (!adapter) return false;
  DXGI_ADAPTER_DESC description{};
  const HRESULT described = adapter->GetDesc(&description);
  if (FAILED(described)) {
    DVQ_TRACE(DVQ_ERROR, "IsPrimaryDisplayDGPU: GetDesc failed, hr = 0x%x", static_cast<unsigned>(described));
    return false;
  }
  const GpuVendor vendor = GpuVendorFromPciId(description.VendorId);
  if (vendor != GpuVendor::Nvidia && vendor != GpuVendor::Amd && vendor != GpuVendor::Intel) {
    DVQ_TRACE(DVQ_INFO, "IsPrimaryDisplayDGPU: %s adapter", GpuVendorName(vendor));
    return false;
  }
  win32::ComPtr<ID3D12Device> device;
  const HRESULT created =
      D3D12CreateDevice(adapter, D3D_FEATURE_LEVEL_11_1, IID_ID3D12Device, device.ReleaseAndGetVoidAddress());
  if (FAILED(created)) {
    DVQ_TRACE(DVQ_ERROR, "IsPrimaryDisplayDGPU: D3D12CreateDevice failed, hr = 0x%x", static_cast<unsigned>(created));
    return false;
  }
  return ArchitectureIsDiscrete(device.Get());
}

}  // namespace CopyEngine
