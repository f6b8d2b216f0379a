#pragma once
// Graphics vendors by PCI id, the DXGI adapter under a Direct3D 11 device, and whether an adapter is a discrete GPU
// (memory of its own rather than the processor's). Free of state; callable from any thread.

#include <cstdint>

#include "com_ptr.h"
#include "d3d11.h"
#include "d3d12.h"

namespace CopyEngine {

enum class GpuVendor : uint32_t { Unknown = 0, Warp = 1, Nvidia = 2, Amd = 3, Intel = 4 };

inline constexpr uint32_t kPciVendorMicrosoft = 0x1414;
inline constexpr uint32_t kPciVendorNvidia = 0x10DE;
inline constexpr uint32_t kPciVendorAmd = 0x1002;
inline constexpr uint32_t kPciVendorIntel = 0x8086;

GpuVendor GpuVendorFromPciId(uint32_t pciVendorId);
// A static name; "UNKNOWN" for anything but the four vendors.
const char* GpuVendorName(GpuVendor vendor);

HRESULT GetDxgiAdapterFromD3D11Device(const win32::ComPtr<ID3D11Device>& device, win32::ComPtr<IDXGIAdapter>& adapter);
HRESULT GetDxgiAdapter1FromD3D11Device(const win32::ComPtr<ID3D11Device>& device,
                                       win32::ComPtr<IDXGIAdapter1>& adapter);

bool IsPrimaryDisplayDGPU(ID3D12Device* device);
bool IsPrimaryDisplayDGPU(IDXGIAdapter* adapter);

}  // namespace CopyEngine
