#include "probing/gpu/gpu_description.h"

#include <cstdio>

#include "trace/trace.h"

namespace ovn::gfx {
namespace {
constexpr UINT kFirstAdapter = 0;
constexpr uint32_t kDeviceRemoved = 0x887A0005;
constexpr uint32_t kDeviceLost = 0x88760868;
constexpr uint32_t kDispatchFirst = 0x80040200;
constexpr uint32_t kDispatchLast = 0x8004FFFF;
constexpr uint32_t kDispatchBase = 0x200;
}  // namespace

std::string D3DErrorText(HRESULT result) {
  const auto code = static_cast<uint32_t>(result);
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

IDXGIAdapter1* GetDefaultAdapter() {
  IDXGIFactory1* factory = nullptr;
  const HRESULT created = CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory));
  ReportD3DError("ovn::gfx::GetDefaultAdapter", created, "CreateDXGIFactory2");
  if (FAILED(created) || !factory) return nullptr;
  IDXGIAdapter1* adapter = nullptr;
  const HRESULT enumerated = factory->EnumAdapters1(kFirstAdapter, &adapter);
  factory->Release();
  ReportD3DError("ovn::gfx::GetDefaultAdapter", enumerated, "IDXGIFactory1::EnumAdapters1");
  if (FAILED(enumerated)) return nullptr;
  return adapter;
}

std::optional<std::u16string> decoder::GetGpuDescription() {
  IDXGIAdapter1* adapter = GetDefaultAdapter();
  if (!adapter) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::decoder::GetGpuDescription: no default adapter");
    return std::nullopt;
  }
  DXGI_ADAPTER_DESC1 description{};
  const HRESULT described = adapter->GetDesc1(&description);
  adapter->Release();
  if (FAILED(described)) return std::nullopt;
  size_t length = 0;
  while (length < kDxgiDescriptionLength && description.Description[length] != 0) ++length;
  return std::u16string(reinterpret_cast<const char16_t*>(description.Description), length);
}

}  // namespace ovn::gfx
