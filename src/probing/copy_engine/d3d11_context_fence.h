#pragma once
// Orders the work of a Direct3D 11 immediate context: signals it with rising values, waits for it on the CPU, makes
// it wait on the GPU for other devices' fences, and shares its fence by handle. Where the device cannot make fences
// it falls back to an event query, which serves CPU waits only. Held in shared ownership by its copy engine(s).

#include <memory>
#include <string>

#include "d3d11.h"
#include "probing/copy_engine/fence_common.h"

namespace CopyEngine {

class Direct3D11ContextFence : public FenceCommon<ID3D11Fence> {
 public:
  Direct3D11ContextFence() = default;
  ~Direct3D11ContextFence() { Deinit(); }
  Direct3D11ContextFence(const Direct3D11ContextFence&) = delete;
  Direct3D11ContextFence& operator=(const Direct3D11ContextFence&) = delete;

  HRESULT Create(std::u16string name, ID3D11Device* device, ID3D11DeviceContext* context);
  HRESULT CreateD3D11Fence();
  HRESULT CreateD3D11QueryEvent();
  HRESULT CreateSharedFence();
  HRESULT OpenSharedFence(HANDLE handle, win32::ComPtr<ID3D11Fence>& fence);
  HRESULT SignalCommandQueue(FenceSync& sync, bool withSharedHandle);
  HRESULT WaitCommandQueue(const FenceSync& sync, bool openShared);
  HRESULT WaitCommandQueue(HANDLE sharedHandle, uint64_t value);
  bool WaitExecutionCompletion();
  uint64_t GetCompletedValue() const;
  void Deinit();

  bool HasFence() const { return static_cast<bool>(fence_); }
  HANDLE SharedHandle() const { return sharedHandle_.get(); }

 private:
  win32::ComPtr<ID3D11Device> device_;
  win32::ComPtr<ID3D11Device5> device5_;
  win32::ComPtr<ID3D11DeviceContext> context_;
  win32::ComPtr<ID3D11DeviceContext4> context4_;
  win32::ComPtr<ID3D11Fence> fence_;
  win32::ComPtr<ID3D11Query> query_;
};

// A new object set up on the device and its immediate context; empty when that fails.
std::shared_ptr<Direct3D11ContextFence> CreateD3D11ContextFence(std::u16string name, ID3D11Device* device,
                                                                ID3D11DeviceContext* context);

}  // namespace CopyEngine
