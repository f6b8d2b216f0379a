#pragma once
// DXCore as the machine offers it, loaded at run time from "DXCore.dll": adapter lists by workload and hardware type
// over the adapters of the machine (dxgi_machine.h), among them its neural processors.

#include "win32/com.h"
#include "win32/types.h"

enum class DXCoreWorkload : UINT { Graphics = 0, Compute = 1, Media = 2, MachineLearning = 3 };
enum class DXCoreRuntimeFilterFlags : UINT { None = 0, D3D11 = 1, D3D12 = 2 };
enum class DXCoreHardwareTypeFilterFlags : UINT {
  None = 0,
  GPU = 1,
  ComputeAccelerator = 2,
  NPU = 4,
  MediaAccelerator = 8
};

// {78ee5945-c36e-4b13-a669-005dd11c0f06}
inline constexpr IID IID_IDXCoreAdapterFactory = {
    0x78ee5945, 0xc36e, 0x4b13, {0xa6, 0x69, 0x00, 0x5d, 0xd1, 0x1c, 0x0f, 0x06}};
// {d5682e19-6d21-401c-827a-9a51a4ea35d7}
inline constexpr IID IID_IDXCoreAdapterFactory1 = {
    0xd5682e19, 0x6d21, 0x401c, {0x82, 0x7a, 0x9a, 0x51, 0xa4, 0xea, 0x35, 0xd7}};
// {526c7776-40e9-459b-b711-f32ad76dfc28}
inline constexpr IID IID_IDXCoreAdapterList = {
    0x526c7776, 0x40e9, 0x459b, {0xb7, 0x11, 0xf3, 0x2a, 0xd7, 0x6d, 0xfc, 0x28}};

struct IDXCoreAdapterList : IUnknown {
  virtual UINT32 GetAdapterCount() = 0;
};

struct IDXCoreAdapterFactory : IUnknown {};

struct IDXCoreAdapterFactory1 : IDXCoreAdapterFactory {
  virtual HRESULT CreateAdapterListByWorkload(DXCoreWorkload workload, DXCoreRuntimeFilterFlags runtimeFilter,
                                              DXCoreHardwareTypeFilterFlags hardwareTypeFilter, REFIID iid,
                                              void** list) = 0;
};

// The export of DXCore.dll, looked up by name.
using DXCoreCreateAdapterFactoryFn = HRESULT (*)(REFIID iid, void** factory);
inline constexpr const char* kDXCoreLibrary = "DXCore.dll";
inline constexpr const char* kDXCoreCreateAdapterFactory = "DXCoreCreateAdapterFactory";
