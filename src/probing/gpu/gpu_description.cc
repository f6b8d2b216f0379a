#include "probing/gpu/gpu_description.h"

#include <cstdio>
#include <vector>

#include "probing/gpu/display_paths.h"
#include "trace/trace.h"
#include "utility/text_conversion.h"
#include "win32/messages.h"

namespace ovn::gfx {
namespace {
constexpr UINT kFirstAdapter = 0;
constexpr UINT kFactoryFlags = 0;
constexpr uint32_t kDeviceRemoved = 0x887A0005;
constexpr uint32_t kDeviceLost = 0x88760868;
constexpr uint32_t kDispatchFirst = 0x80040200;
constexpr uint32_t kDispatchLast = 0x8004FFFF;
constexpr uint32_t kDispatchBase = 0x200;
constexpr DWORD kMessageCapacity = 512;
}  // namespace

std::string D3DErrorText(HRESULT result) {
  const auto code = static_cast<uint32_t>(result);
  char16_t message[kMessageCapacity];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), message, kMessageCapacity, nullptr);
  if (length > 0) {
    while (length > 0 && (message[length - 1] == u'\n' || message[length - 1] == u'\r')) --length;
    return ConvertWideToUtf8(std::u16string(message, length));
  }
  char text[64];
  if (code > kDispatchFirst && code <= kDispatchLast)
    std::snprintf(text, sizeof text, "IDispatch error #%d", static_cast<int>((code & 0xFFFF) - kDispatchBase));
  else
    std::snprintf(text, sizeof text, "Unknown error 0x%0lX", static_cast<unsigned long>(code));
  return text;
}

void ReportD3DError(const char* function, HRESULT result, const char* call) {
  if (SUCCEEDED(result)) return;
  const auto code = static_cast<uint32_t>(result);
  if (code == kDeviceRemoved)
    DVQ_TRACE(DVQ_ERROR, "%s: %s: the device was removed", function, call);
  else if (code == kDeviceLost)
    DVQ_TRACE(DVQ_ERROR, "%s: the device was lost", function);
  else
    DVQ_TRACE(DVQ_ERROR, "%s: %s failed, 0x%08x: %s", function, call, code, D3DErrorText(result).c_str());
}

namespace {

constexpr char kPrimaryAdapter[] = "ovn::gfx::GetPrimaryDisplayAdapter";

bool SameLuid(const LUID& one, const LUID& other) {
  return one.LowPart == other.LowPart && one.HighPart == other.HighPart;
}

// The adapter of the source mode at the desktop's origin, which is the primary display's.
std::optional<LUID> PrimaryDisplayLuid() {
  std::vector<DISPLAYCONFIG_PATH_INFO> paths;
  std::vector<DISPLAYCONFIG_MODE_INFO> modes;
  if (GetDisplayConfig(QDC_ONLY_ACTIVE_PATHS, paths, modes) != ERROR_SUCCESS) return std::nullopt;
  for (const DISPLAYCONFIG_MODE_INFO& mode : modes) {
    if (mode.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE && mode.sourceMode.position.x == 0 &&
        mode.sourceMode.position.y == 0)
      return mode.adapterId;
  }
  return std::nullopt;
}

// Without EnumAdapterByLuid, the adapters are read in turn for the one with the identifier.
win32::ComPtr<IDXGIAdapter1> EnumerateForLuid(IDXGIFactory2* factory, const LUID& luid) {
  for (UINT index = 0;; ++index) {
    win32::ComPtr<IDXGIAdapter1> adapter;
    if (FAILED(factory->EnumAdapters1(index, adapter.ReleaseAndGetAddressOf())) || !adapter) return nullptr;
    DXGI_ADAPTER_DESC1 description{};
    if (SUCCEEDED(adapter->GetDesc1(&description)) && SameLuid(description.AdapterLuid, luid)) return adapter;
  }
}

win32::ComPtr<IDXGIAdapter1> AdapterByLuid(IDXGIFactory2* factory, const LUID& luid) {
  win32::ComPtr<IDXGIFactory4> factory4;
  const HRESULT queried = factory->QueryInterface(IID_IDXGIFactory4, factory4.ReleaseAndGetVoidAddress());
  if (FAILED(queried) || !factory4) {
    ReportD3DError(kPrimaryAdapter, queried, "IDXGIFactory2::QueryInterface<IDXGIFactory4>");
    return EnumerateForLuid(factory, luid);
  }
  win32::ComPtr<IDXGIAdapter1> adapter;
  const HRESULT found = factory4->EnumAdapterByLuid(luid, IID_IDXGIAdapter1, adapter.ReleaseAndGetVoidAddress());
  if (FAILED(found)) {
    ReportD3DError(kPrimaryAdapter, found, "IDXGIFactory4::EnumAdapterByLuid");
    return nullptr;
  }
  return adapter;
}

}  // namespace

win32::ComPtr<IDXGIAdapter1> GetPrimaryDisplayAdapter(IDXGIFactory2* factory) {
  if (!factory) {
    DVQ_TRACE(DVQ_ERROR, "%s: no factory", kPrimaryAdapter);
    return nullptr;
  }
  if (const std::optional<LUID> primary = PrimaryDisplayLuid()) {
    if (win32::ComPtr<IDXGIAdapter1> adapter = AdapterByLuid(factory, *primary)) return adapter;
  }
  win32::ComPtr<IDXGIAdapter1> first;
  const HRESULT enumerated = factory->EnumAdapters1(kFirstAdapter, first.ReleaseAndGetAddressOf());
  ReportD3DError(kPrimaryAdapter, enumerated, "IDXGIFactory1::EnumAdapters1");
  if (FAILED(enumerated)) return nullptr;
  return first;
}

win32::ComPtr<IDXGIAdapter1> GetDefaultAdapter() {
  win32::ComPtr<IDXGIFactory2> factory;
  const HRESULT created = CreateDXGIFactory2(kFactoryFlags, IID_IDXGIFactory2, factory.ReleaseAndGetVoidAddress());
  ReportD3DError("ovn::gfx::GetDefaultAdapter", created, "CreateDXGIFactory2");
  if (FAILED(created) || !factory) return nullptr;
  return GetPrimaryDisplayAdapter(factory.Get());
}

std::optional<std::u16string> decoder::GetGpuDescription() {
  const win32::ComPtr<IDXGIAdapter1> adapter = GetDefaultAdapter();
  if (!adapter) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::GetGpuDescription: no default adapter");
    return std::nullopt;
  }
  DXGI_ADAPTER_DESC1 description{};
  const HRESULT described = adapter->GetDesc1(&description);
  if (FAILED(described)) return std::nullopt;
  size_t length = 0;
  while (length < kDxgiDescriptionLength && description.Description[length] != 0) ++length;
  return std::u16string(reinterpret_cast<const char16_t*>(description.Description), length);
}

}  // namespace ovn::gfx
