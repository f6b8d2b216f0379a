#include "probing/gpu/multi_gpu.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "probing/gpu/display_paths.h"
#include "probing/gpu/gpu_description.h"
#include "trace/trace.h"
#include "utility/text_conversion.h"

namespace ovn::gfx {
namespace {

constexpr UINT kFactoryFlags = 0;
// The graphics-card vendors, in the order a session prefers them.
constexpr GpuVendor kPreferredVendors[] = {GpuVendor::Nvidia, GpuVendor::Amd, GpuVendor::Intel};

uint64_t LuidKey(const LUID& luid) {
  return (uint64_t{static_cast<uint32_t>(luid.HighPart)} << 32) | luid.LowPart;
}

std::string DescriptionText(const DXGI_ADAPTER_DESC1& description) {
  size_t length = 0;
  while (length < kDxgiDescriptionLength && description.Description[length] != 0) ++length;
  return ConvertWideToUtf8(std::u16string(description.Description, length));
}

bool IsGraphicsCardVendor(GpuVendor vendor) {
  return std::ranges::find(kPreferredVendors, vendor) != std::end(kPreferredVendors);
}

GpuVendor VendorOf(IDXGIAdapter1* adapter) {
  DXGI_ADAPTER_DESC1 description{};
  if (FAILED(adapter->GetDesc1(&description))) return GpuVendor::Unknown;
  return CopyEngine::GpuVendorFromPciId(description.VendorId);
}

UINT OutputCount(IDXGIAdapter1* adapter) {
  UINT count = 0;
  for (;; ++count) {
    win32::ComPtr<IDXGIOutput> output;
    if (FAILED(adapter->EnumOutputs(count, output.ReleaseAndGetAddressOf()))) return count;
  }
}

// Active display paths per source adapter.
std::map<uint64_t, size_t> PathsPerAdapter(const std::vector<DISPLAYCONFIG_PATH_INFO>& paths) {
  std::map<uint64_t, size_t> counts;
  for (const DISPLAYCONFIG_PATH_INFO& path : paths) ++counts[LuidKey(path.sourceInfo.adapterId)];
  return counts;
}

}  // namespace

bool CheckMultiGpuBeingUsed(IDXGIFactory2* factory, AdaptersByVendor& adapters) {
  constexpr char kWho[] = "ovn::gfx::CheckMultiGpuBeingUsed";
  if (!factory) {
    DVQ_TRACE(DVQ_ERROR, "%s: no factory", kWho);
    return false;
  }
  adapters.clear();
  std::vector<DISPLAYCONFIG_PATH_INFO> paths;
  std::vector<DISPLAYCONFIG_MODE_INFO> modes;
  if (GetDisplayConfig(QDC_ONLY_ACTIVE_PATHS, paths, modes) != ERROR_SUCCESS) {
    if (win32::ComPtr<IDXGIAdapter1> primary = GetPrimaryDisplayAdapter(factory)) {
      const GpuVendor vendor = VendorOf(primary.Get());
      adapters[vendor].insert(std::move(primary));
    }
    return false;
  }
  const std::map<uint64_t, size_t> pathCounts = PathsPerAdapter(paths);
  bool several = false;
  for (UINT index = 0;; ++index) {
    win32::ComPtr<IDXGIAdapter1> adapter;
    if (FAILED(factory->EnumAdapters1(index, adapter.ReleaseAndGetAddressOf())) || !adapter) break;
    DXGI_ADAPTER_DESC1 description{};
    if (FAILED(adapter->GetDesc1(&description))) continue;
    const auto counted = pathCounts.find(LuidKey(description.AdapterLuid));
    const bool drivesDisplay = counted != pathCounts.end();
    DVQ_TRACE(DVQ_INFO, "%s: adapter %s (luid 0x%08x:%08x) %s", kWho, DescriptionText(description).c_str(),
              static_cast<unsigned>(description.AdapterLuid.HighPart), description.AdapterLuid.LowPart,
              drivesDisplay ? "drives a display" : "drives no display");
    if (!drivesDisplay) continue;
    const UINT outputs = OutputCount(adapter.Get());
    const GpuVendor vendor = CopyEngine::GpuVendorFromPciId(description.VendorId);
    const bool knownVendor = adapters.contains(vendor);
    adapters[vendor].insert(std::move(adapter));
    if (knownVendor || adapters.size() >= 2) several = true;
    DVQ_TRACE(DVQ_INFO, "%s: vendor %s, %zu paths, %u outputs", kWho, CopyEngine::GpuVendorName(vendor),
              counted->second, outputs);
  }
  return several;
}

bool CheckMultiGpuBeingUsed() {
  win32::ComPtr<IDXGIFactory2> factory;
  const HRESULT created = CreateDXGIFactory2(kFactoryFlags, IID_IDXGIFactory2, factory.ReleaseAndGetVoidAddress());
  ReportD3DError("ovn::gfx::CheckMultiGpuBeingUsed", created, "CreateDXGIFactory2");
  if (FAILED(created)) return false;
  AdaptersByVendor dropped;
  return CheckMultiGpuBeingUsed(factory.Get(), dropped);
}

win32::ComPtr<IDXGIAdapter1> GetAdapterWithPreference(IDXGIFactory2* factory) {
  if (!factory) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::GetAdapterWithPreference: no factory");
    return nullptr;
  }
  AdaptersByVendor adapters;
  if (CheckMultiGpuBeingUsed(factory, adapters)) {
    for (const GpuVendor vendor : kPreferredVendors) {
      const auto found = adapters.find(vendor);
      if (found != adapters.end() && !found->second.empty()) return *found->second.begin();
    }
  }
  for (const auto& [vendor, set] : adapters) {
    if (!set.empty()) return *set.begin();
  }
  return nullptr;
}

bool GpuPresent() {
  win32::ComPtr<IDXGIFactory> factory;
  const HRESULT created = CreateDXGIFactory(IID_IDXGIFactory, factory.ReleaseAndGetVoidAddress());
  ReportD3DError("ovn::gfx::GpuPresent", created, "CreateDXGIFactory");
  if (FAILED(created) || !factory) return false;
  for (UINT index = 0;; ++index) {
    win32::ComPtr<IDXGIAdapter> adapter;
    const HRESULT enumerated = factory->EnumAdapters(index, adapter.ReleaseAndGetAddressOf());
    if (enumerated == DXGI_ERROR_NOT_FOUND) return false;
    if (FAILED(enumerated) || !adapter) {
      ReportD3DError("ovn::gfx::GpuPresent", enumerated, "IDXGIFactory::EnumAdapters");
      return false;
    }
    DXGI_ADAPTER_DESC description{};
    if (FAILED(adapter->GetDesc(&description))) continue;
    if (IsGraphicsCardVendor(CopyEngine::GpuVendorFromPciId(description.VendorId))) return true;
  }
}

}  // namespace ovn::gfx
