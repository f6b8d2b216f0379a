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
inline constexpr UINT DXGI_ADAPTER_FLAG_SOFTWARE = 2;
inline constexpr size_t kDxgiDescriptionLength = 128;
inline constexpr size_t kDxgiDeviceNameLength = 32;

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
// {29038f61-3839-4626-91fd-086879011a05}
inline constexpr IID IID_IDXGIAdapter1 = {0x29038f61, 0x3839, 0x4626, {0x91, 0xfd, 0x08, 0x68, 0x79, 0x01, 0x1a, 0x05}};
// {3c8d99d1-4fbf-4181-a82c-af66bf7bd24e}
inline constexpr IID IID_IDXGIAdapter4 = {0x3c8d99d1, 0x4fbf, 0x4181, {0xa8, 0x2c, 0xaf, 0x66, 0xbf, 0x7b, 0xd2, 0x4e}};
// {770aae78-f26f-4dba-a829-253c83d1b387}
inline constexpr IID IID_IDXGIFactory1 = {0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};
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

struct IDXGIAdapter1 : IDXGIObject {
  virtual HRESULT EnumOutputs(UINT index, IDXGIOutput** output) = 0;
  virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* description) = 0;
};

struct IDXGIAdapter4 : IDXGIAdapter1 {
  virtual HRESULT GetDesc3(DXGI_ADAPTER_DESC3* description) = 0;
};

struct IDXGIFactory1 : IDXGIObject {
  virtual HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) = 0;
};

struct IDXGIFactory6 : IDXGIFactory1 {
  virtual HRESULT EnumAdapterByGpuPreference(UINT index, DXGI_GPU_PREFERENCE preference, REFIID iid,
                                             void** adapter) = 0;
};

extern "C" {
// Answers IDXGIFactory1 or IDXGIFactory6.
VDQX_PLATFORM_API HRESULT CreateDXGIFactory(REFIID iid, void** factory);
VDQX_PLATFORM_API HRESULT CreateDXGIFactory1(REFIID iid, void** factory);
}
