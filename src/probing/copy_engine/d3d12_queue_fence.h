#pragma once
// Orders the work of one Direct3D 12 command queue: signals it with rising values, waits for them on the CPU, makes
// the queue wait on the GPU for other fences, and shares its fence by handle. Held in shared ownership by its queue.

#include <memory>
#include <string>

#include "d3d12.h"
#include "probing/copy_engine/fence_common.h"

namespace CopyEngine {

class Direct3D12QueueFence : public FenceCommon<ID3D12Fence> {
 public:
  Direct3D12QueueFence() = default;
  Direct3D12QueueFence(const Direct3D12QueueFence&) = delete;
  Direct3D12QueueFence& operator=(const Direct3D12QueueFence&) = delete;

  HRESULT Create(std::u16string name, ID3D12Device* device, ID3D12CommandQueue* queue);
  HRESULT CreateFenceSharedHandle();
  HANDLE GetFenceSharedHandle();
  HRESULT OpenSharedFence(HANDLE handle, win32::ComPtr<ID3D12Fence>& fence);
  HRESULT SignalCommandQueue(FenceSync& sync, bool withSharedHandle);
  HRESULT WaitCommandQueue(const FenceSync& sync, bool openShared);
  HRESULT WaitCommandQueue(HANDLE sharedHandle, uint64_t value);
  HRESULT WaitExecutionCompletion();
  HRESULT WaitExecutionCompletion(uint64_t value);
  HRESULT WaitOnCommandQueue(uint64_t value);
  bool HasExecutionCompleted(uint64_t value) const;
  uint64_t GetCompletedValue() const;

  bool HasFence() const { return static_cast<bool>(fence_); }
  bool Usable() const { return fence_ && EventUsable(); }

 private:
  win32::ComPtr<ID3D12Device> device_;
  win32::ComPtr<ID3D12CommandQueue> queue_;
  win32::ComPtr<ID3D12Fence> fence_;
};

}  // namespace CopyEngine
