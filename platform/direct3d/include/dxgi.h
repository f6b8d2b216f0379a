#pragma once
// DXGI as the machine offers it: a factory that enumerates the graphics adapters, and each adapter's outputs, one for
// each monitor that it drives. There is no graphics card: the machine has the software adapter (vendor 0x1414) with
// every monitor of the machine unless a test describes other adapters (dxgi_testing.h).

#include "win32/com.h"
#include "win32/types.h"

using DXGI_COLOR_SPACE_TYPE = UINT;
inline constexpr DXGI_COLOR_SPACE_TYPE DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 = 0;
inline constexpr DXGI_COLOR_SPACE_TYPE DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 = 12;

enum DXGI_GPU_PREFERENCE : UINT {
  DXGI_GPU_PREFERENCE_UNSPECIFIED = 0,
  DXGI_GPU_PREFERENCE_MINIMUM_POWER = 1,
  DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE = 2,
};

enum DXGI_MODE_ROTATION : UINT { DXGI_MODE_ROTATION_UNSPECIFIED = 0, DXGI_MODE_ROTATION_IDENTITY = 1 };

inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002);
inline constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001);
inline constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005);
inline constexpr HRESULT DXGI_ERROR_DEVICE_RESET = static_cast<HRESULT>(0x887A0007);
inline constexpr DWORD DXGI_SHARED_RESOURCE_READ = 0x80000000;
inline constexpr DWORD DXGI_SHARED_RESOURCE_WRITE = 1;

// The pixel formats the stand-in stores: four bytes a pixel.
enum DXGI_FORMAT : UINT {
  DXGI_FORMAT_UNKNOWN = 0,
  DXGI_FORMAT_R8G8B8A8_UNORM = 28,
  DXGI_FORMAT_B8G8R8A8_UNORM = 87,
};

struct DXGI_SAMPLE_DESC {
  UINT Count;
  UINT Quality;
};
inline constexpr UINT DXGI_ADAPTER_FLAG_SOFTWARE = 2;
inline constexpr size_t kDxgiDescriptionLength = 128;
inline constexpr size_t kDxgiDeviceNameLength = 32;

struct DXGI_ADAPTER_DESC {
  WCHAR Description[kDxgiDescriptionLength];
  UINT VendorId;
  UINT DeviceId;
  UINT SubSysId;
  UINT Revision;
  SIZE_T DedicatedVideoMemory;
  SIZE_T DedicatedSystemMemory;
  SIZE_T SharedSystemMemory;
  LUID AdapterLuid;
};

struct DXGI_ADAPTER_DESC1 {
  WCHAR Description[kDxgiDescriptionLength];
  UINT VendorId;
  UINT DeviceId;
  UINT SubSysId;
  UINT Revision;
  SIZE_T DedicatedVideoMemory;
  SIZE_T DedicatedSystemMemory;
  SIZE_T SharedSystemMemory;
  LUID AdapterLuid;
  UINT Flags;
};

struct DXGI_ADAPTER_DESC3 {
  WCHAR Description[kDxgiDescriptionLength];
  UINT VendorId;
  UINT DeviceId;
  UINT SubSysId;
  UINT Revision;
  SIZE_T DedicatedVideoMemory;
  SIZE_T DedicatedSystemMemory;
  SIZE_T SharedSystemMemory;
  LUID AdapterLuid;
  UINT Flags;
  UINT GraphicsPreemptionGranularity;
  UINT ComputePreemptionGranularity;
};

struct DXGI_OUTPUT_DESC {
  WCHAR DeviceName[kDxgiDeviceNameLength];
  RECT DesktopCoordinates;
  BOOL AttachedToDesktop;
  DXGI_MODE_ROTATION Rotation;
  HMONITOR Monitor;
};

struct DXGI_OUTPUT_DESC1 {
  WCHAR DeviceName[kDxgiDeviceNameLength];
  RECT DesktopCoordinates;
  BOOL AttachedToDesktop;
  DXGI_MODE_ROTATION Rotation;
  HMONITOR Monitor;
  UINT BitsPerColor;
  DXGI_COLOR_SPACE_TYPE ColorSpace;
  float RedPrimary[2];
  float GreenPrimary[2];
  float BluePrimary[2];
  float WhitePoint[2];
  float MinLuminance;
  float MaxLuminance;
  float MaxFullFrameLuminance;
};

// {aec22fb8-76f3-4639-9be0-28eb43a67a2e}
inline constexpr IID IID_IDXGIObject = {0xaec22fb8, 0x76f3, 0x4639, {0x9b, 0xe0, 0x28, 0xeb, 0x43, 0xa6, 0x7a, 0x2e}};
// {ae02eedb-c735-4690-8d52-5a8dc20213aa}
inline constexpr IID IID_IDXGIOutput = {0xae02eedb, 0xc735, 0x4690, {0x8d, 0x52, 0x5a, 0x8d, 0xc2, 0x02, 0x13, 0xaa}};
// {068346e8-aaec-4b84-add7-137f513f77a1}
inline constexpr IID IID_IDXGIOutput6 = {0x068346e8, 0xaaec, 0x4b84, {0xad, 0xd7, 0x13, 0x7f, 0x51, 0x3f, 0x77, 0xa1}};
// {2411e7e1-12ac-4ccf-bd14-9798e8534dc0}
inline constexpr IID IID_IDXGIAdapter = {0x2411e7e1, 0x12ac, 0x4ccf, {0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0}};
// {29038f61-3839-4626-91fd-086879011a05}
inline constexpr IID IID_IDXGIAdapter1 = {0x29038f61, 0x3839, 0x4626, {0x91, 0xfd, 0x08, 0x68, 0x79, 0x01, 0x1a, 0x05}};
// {3c8d99d1-4fbf-4181-a82c-af66bf7bd24e}
inline constexpr IID IID_IDXGIAdapter4 = {0x3c8d99d1, 0x4fbf, 0x4181, {0xa8, 0x2c, 0xaf, 0x66, 0xbf, 0x7b, 0xd2, 0x4e}};
// {7b7166ec-21c7-44ae-b21a-c9ae321ae369}
inline constexpr IID IID_IDXGIFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};
// {770aae78-f26f-4dba-a829-253c83d1b387}
inline constexpr IID IID_IDXGIFactory1 = {0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};
// {50c83a1c-e072-4c48-87b0-3630fa36a6d0}
inline constexpr IID IID_IDXGIFactory2 = {0x50c83a1c, 0xe072, 0x4c48, {0x87, 0xb0, 0x36, 0x30, 0xfa, 0x36, 0xa6, 0xd0}};
// {1bc6ea02-ef36-464f-bf0c-21ca39e5168a}
inline constexpr IID IID_IDXGIFactory4 = {0x1bc6ea02, 0xef36, 0x464f, {0xbf, 0x0c, 0x21, 0xca, 0x39, 0xe5, 0x16, 0x8a}};
// {54ec77fa-1377-44e6-8c32-88fd5f44c84c}
inline constexpr IID IID_IDXGIDevice = {0x54ec77fa, 0x1377, 0x44e6, {0x8c, 0x32, 0x88, 0xfd, 0x5f, 0x44, 0xc8, 0x4c}};
// {035f3ab4-482e-4e50-b41f-8a7f8bd8960b}
inline constexpr IID IID_IDXGIResource = {0x035f3ab4, 0x482e, 0x4e50, {0xb4, 0x1f, 0x8a, 0x7f, 0x8b, 0xd8, 0x96, 0x0b}};
// {30961379-4609-4a41-998e-54fe567ee0c1}
inline constexpr IID IID_IDXGIResource1 = {
    0x30961379, 0x4609, 0x4a41, {0x99, 0x8e, 0x54, 0xfe, 0x56, 0x7e, 0xe0, 0xc1}};
// {c1b6694f-ff09-44a9-b03c-77900a0a1d17}
inline constexpr IID IID_IDXGIFactory6 = {0xc1b6694f, 0xff09, 0x44a9, {0xb0, 0x3c, 0x77, 0x90, 0x0a, 0x0a, 0x1d, 0x17}};

struct IDXGIObject : IUnknown {
  virtual HRESULT GetParent(REFIID iid, void** parent) = 0;
};

struct IDXGIOutput : IDXGIObject {
  virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* description) = 0;
};

struct IDXGIOutput6 : IDXGIOutput {
  virtual HRESULT GetDesc1(DXGI_OUTPUT_DESC1* description) = 0;
};

struct IDXGIAdapter : IDXGIObject {
  virtual HRESULT EnumOutputs(UINT index, IDXGIOutput** output) = 0;
  virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* description) = 0;
};

struct IDXGIAdapter1 : IDXGIAdapter {
  virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* description) = 0;
};

struct IDXGIAdapter4 : IDXGIAdapter1 {
  virtual HRESULT GetDesc3(DXGI_ADAPTER_DESC3* description) = 0;
};

struct IDXGIFactory : IDXGIObject {
  virtual HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) = 0;
};

struct IDXGIFactory1 : IDXGIFactory {
  virtual HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) = 0;
};

// The swap-chain calls that this level adds are not offered: nothing here presents.
struct IDXGIFactory2 : IDXGIFactory1 {};

struct IDXGIFactory4 : IDXGIFactory2 {
  // The adapter whose description carries the LUID; DXGI_ERROR_NOT_FOUND when none does.
  virtual HRESULT EnumAdapterByLuid(LUID luid, REFIID iid, void** adapter) = 0;
};

struct IDXGIFactory6 : IDXGIFactory4 {
  virtual HRESULT EnumAdapterByGpuPreference(UINT index, DXGI_GPU_PREFERENCE preference, REFIID iid,
                                             void** adapter) = 0;
};

// The DXGI face of a Direct3D device: the adapter it was created on.
struct IDXGIDevice : IDXGIObject {
  virtual HRESULT GetAdapter(IDXGIAdapter** adapter) = 0;
};

// The DXGI face of a Direct3D 11 resource: the handles by which other devices open it.
struct IDXGIResource : IDXGIObject {
  // The legacy handle of a resource made with D3D11_RESOURCE_MISC_SHARED; it is never closed.
  virtual HRESULT GetSharedHandle(HANDLE* handle) = 0;
};

struct IDXGIResource1 : IDXGIResource {
  // A new NT handle of a resource made with D3D11_RESOURCE_MISC_SHARED_NTHANDLE; the caller closes it.
  virtual HRESULT CreateSharedHandle(const SECURITY_ATTRIBUTES* attributes, DWORD access, LPCWSTR name,
                                     HANDLE* handle) = 0;
};

extern "C" {
// Answers IDXGIFactory up to IDXGIFactory6.
VDQX_PLATFORM_API HRESULT CreateDXGIFactory(REFIID iid, void** factory);
VDQX_PLATFORM_API HRESULT CreateDXGIFactory1(REFIID iid, void** factory);
// The flags ask for a debug factory, which this machine makes like any other.
VDQX_PLATFORM_API HRESULT CreateDXGIFactory2(UINT flags, REFIID iid, void** factory);
}
