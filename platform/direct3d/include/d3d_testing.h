#pragma once
// For tests only: what a test can do to the Direct3D stand-in beyond what a program can. Calls fail on purpose
// through win32::testing::FailCall with the method's name ("ID3D12Device::CreateCommittedResource") and an HRESULT.
// Nothing outside tests/ includes this header.

#include <string>
#include <vector>

#include "win32/types.h"

struct IUnknown;

namespace d3d::testing {

// What the next Direct3D 11 devices offer (until ResetDevices).
struct DeviceFeatures {
  bool device5 = true;   // ID3D11Device5, and so fences
  bool context4 = true;  // ID3D11DeviceContext4
  bool uma = true;       // the architecture query's answer on Direct3D 12 devices
};
VDQX_PLATFORM_API void SetDeviceFeatures(const DeviceFeatures& features);
VDQX_PLATFORM_API void ResetDevices();

// Holds back the work of a Direct3D 12 command queue or a Direct3D 11 immediate context: what is submitted waits
// until Release. A held queue still takes work.
VDQX_PLATFORM_API void HoldQueue(IUnknown* queueOrContext);
VDQX_PLATFORM_API void ReleaseQueue(IUnknown* queueOrContext);
// Waits until the queue or context has run everything submitted so far (that it can run).
VDQX_PLATFORM_API void DrainQueue(IUnknown* queueOrContext);

// Removes the device (Direct3D 11 or 12, or any of its children): its calls fail with DXGI_ERROR_DEVICE_REMOVED
// and its fences complete every value.
VDQX_PLATFORM_API void RemoveDevice(IUnknown* deviceOrChild);

// What a debug layer would have reported since the last ClearDebugMessages, one line each.
VDQX_PLATFORM_API std::vector<std::string> DebugMessages();
VDQX_PLATFORM_API void ClearDebugMessages();

}  // namespace d3d::testing
