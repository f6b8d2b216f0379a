#include "probing/gpu/gpu_description.h"

#include "trace/trace.h"

namespace ovn::gfx {
namespace {
constexpr UINT kFirstAdapter = 0;
}

IDXGIAdapter1* GetDefaultAdapter() {
  IDXGIFactory1* factory = nullptr;
  const HRESULT created = CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory));
  if (FAILED(created) || !factory) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::GetDefaultAdapter: CreateDXGIFactory2 failed, 0x%08x",
              static_cast<unsigned>(created));
    return nullptr;
  }
  IDXGIAdapter1* adapter = nullptr;
  const HRESULT enumerated = factory->EnumAdapters1(kFirstAdapter, &adapter);
  factory->Release();
  if (FAILED(enumerated)) {
    DVQ_TRACE(DVQ_ERROR, "ovn::gfx::GetDefaultAdapter: IDXGIFactory1::EnumAdapters1 failed, 0x%08x",
              static_cast<unsigned>(enumerated));
    return nullptr;
  }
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
