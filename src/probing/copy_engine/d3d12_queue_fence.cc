/*
 * Gives a queue's work rising numbers: a signal takes the next value, and once the fence reaches
 * that value everything submitted before the signal has finished. Create has to succeed first,
 * because it supplies the device, queue, fence and event that the other calls rely on. CPU waits
 * end up in WaitOnCommandQueue, while WaitCommandQueue makes the queue itself wait for another
 * fence. Handles are created on first demand and kept for later calls.
 */
#include "probing/copy_engine/d3d12_queue_fence.h"

namespace CopyEngine {

HRESULT Direct3D12QueueFence::Create(std::u16string name, ID3D12Device* device, ID3D12CommandQueue* queue) {
  if (!device) {
    TraceFailure("Create", name, E_INVALIDARG);
    return E_INVALIDARG;
  }
  device_ = device;
  // CreateSharedHandle works only on a fence made with the shared flag, so it is set here even if
  // no handle is ever requested. The fence starts at 0 and the first signal takes 1, so value 0
  // counts as reached from the start.
  const HRESULT created =
      device_->CreateFence(0, D3D12_FENCE_FLAG_SHARED, IID_ID3D12Fence, fence_.ReleaseAndGetVoidAddress());
  if (FAILED(created)) {
    CopyEngineDebugLog("%s (%S) :: Failed to created D3D12 fence, hr = 0x%x.\n", "Create", name.c_str(), created);
    TraceFailure("Create", name, created);
    return created;
  }
  nextValue_ = 1;
  MakeEvent();
  name_ = std::move(name);
  queue_ = queue;
  return S_OK;
}

// Creates the handle once; later calls return S_OK and keep the existing one.
HRESULT Direct3D12QueueFence::CreateFenceSharedHandle() {
  constexpr const char* kOperation = "CreateFenceSharedHandle";
  if (sharedHandle_) return S_OK;
  if (!fence_) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  sharedHandle_.reset();
  HANDLE handle = nullptr;
  const HRESULT created = device_->CreateSharedHandle(fence_.Get(), nullptr, GENERIC_ALL, nullptr, &handle);
  if (FAILED(created)) {
    CopyEngineDebugLog("%s (%S) :: ID3D12Device::CreateSharedHandle failed, hr = 0x%x.\n", kOperation, name_.c_str(),
                       created);
    TraceFailure(kOperation, name_, created);
    return created;
  }
  sharedHandle_.reset(handle);
  return S_OK;
}

// The returned handle stays owned by this object, so the caller must not close it. Null means that
// creation failed.
HANDLE Direct3D12QueueFence::GetFenceSharedHandle() {
  if (!sharedHandle_ && FAILED(CreateFenceSharedHandle())) return nullptr;
  return sharedHandle_.get();
}

HRESULT Direct3D12QueueFence::OpenSharedFence(HANDLE handle, win32::ComPtr<ID3D12Fence>& fence) {
  constexpr const char* kOperation = "OpenSharedFence";
  if (!device_) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  const HRESULT result = OpenCached(handle, fence, [this](HANDLE shared, win32::ComPtr<ID3D12Fence>& opened) {
    return device_->OpenSharedHandle(shared, IID_ID3D12Fence, opened.ReleaseAndGetVoidAddress());
  });
  if (FAILED(result)) {
    CopyEngineDebugLog("%s (%S) :: ID3D12Device::OpenSharedFence failed. hr = 0x%x.", kOperation, name_.c_str(),
                       result);
    TraceFailure(kOperation, name_, result);
  }
  return result;
}

HRESULT Direct3D12QueueFence::SignalCommandQueue(FenceSync& sync, bool withSharedHandle) {
  constexpr const char* kOperation = "SignalCommandQueue";
  if (!fence_ || !queue_) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  // The handle is made before a value is taken, so a failure here leaves the sequence untouched.
  if (withSharedHandle && !sharedHandle_) {
    if (const HRESULT made = CreateFenceSharedHandle(); FAILED(made)) return made;
  }
  // The value is used up even if Signal fails. If 5 fails, the next attempt uses 6; the gap does
  // no harm because completion is tested with >=.
  const uint64_t value = nextValue_++;
  const HRESULT signalled = queue_->Signal(fence_.Get(), value);
  if (FAILED(signalled)) {
    CopyEngineDebugLog("%s (%S) :: failed to signal, hr = 0x%x.\n", kOperation, name_.c_str(), signalled);
    TraceFailure(kOperation, name_, signalled);
    return signalled;
  }
  // The caller's sync is written only after a successful signal. Its handle is borrowed from
  // sharedHandle_.
  sync.fence = win32::ComPtr<IUnknown>(fence_.Get());
  sync.value = value;
  sync.sharedHandle = withSharedHandle ? sharedHandle_.get() : nullptr;
  return S_OK;
}

HRESULT Direct3D12QueueFence::WaitCommandQueue(const FenceSync& sync, bool openShared) {
  const auto logWaitFailure = [](const char* operation, const char16_t* name, HRESULT result) {
    CopyEngineDebugLog("%s (%S) :: ID3D12CommandQueue::Wait failed, hr = 0x%x.\n", operation, name, result);
  };
  return QueueWaitFor(queue_.Get(), logWaitFailure, sync, openShared,
                      [this](HANDLE handle, auto& fence) { return OpenSharedFence(handle, fence); });
}

// Covers a fence known only by its handle: the fence member is left null and openShared is true,
// so the handle is opened through OpenSharedFence.
HRESULT Direct3D12QueueFence::WaitCommandQueue(HANDLE sharedHandle, uint64_t value) {
  if (!queue_ || !sharedHandle) {
    TraceFailure("WaitCommandQueue", name_, E_FAIL);
    return E_FAIL;
  }
  return WaitCommandQueue(FenceSync{sharedHandle, value, nullptr}, true);
}

// Signals a fresh value behind everything already submitted, then blocks the calling thread until
// the fence gets there.
HRESULT Direct3D12QueueFence::WaitExecutionCompletion() {
  constexpr const char* kOperation = "WaitExecutionCompletion";
  if (!queue_) {
    TraceFailure(kOperation, name_, E_INVALIDARG);
    return E_INVALIDARG;
  }
  if (!fence_) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  const uint64_t value = nextValue_++;
  if (const HRESULT signalled = queue_->Signal(fence_.Get(), value); FAILED(signalled)) {
    CopyEngineDebugLog("%s (%S) :: failed to signal, hr = 0x%x.\n", kOperation, name_.c_str(), signalled);
    TraceFailure(kOperation, name_, signalled);
    return signalled;
  }
  return WaitOnCommandQueue(value);
}

HRESULT Direct3D12QueueFence::WaitExecutionCompletion(uint64_t value) {
  if (!Usable()) {
    TraceFailure("WaitExecutionCompletion", name_, E_FAIL);
    return E_FAIL;
  }
  return WaitOnCommandQueue(value);
}

HRESULT Direct3D12QueueFence::WaitOnCommandQueue(uint64_t value) {
  constexpr const char* kOperation = "WaitOnCommandQueue";
  if (!Usable()) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  const WaitOutcome outcome = WaitForValue(fence_.Get(), value);
  if (outcome.reached) return S_OK;
  // A wait can fail in two ways: the event could not be armed, which has its own HRESULT, or the
  // wait ended without reaching the value, which becomes E_FAIL.
  if (FAILED(outcome.armFailure)) {
    CopyEngineDebugLog("%s (%S) :: SetEventOnCompletion failed, return = 0x%x.", kOperation, name_.c_str(),
                       outcome.armFailure);
    TraceFailure(kOperation, name_, outcome.armFailure);
    return outcome.armFailure;
  }
  CopyEngineDebugLog("%s (%S) :: failed to wait, wait sattus %d, return E_FAIL.", kOperation, name_.c_str(),
                     outcome.waitStatus);
  TraceFailure(kOperation, name_, E_FAIL);
  return E_FAIL;
}

// Polls without blocking. Without a fence, nothing counts as completed, not even value 0.
bool Direct3D12QueueFence::HasExecutionCompleted(uint64_t value) const {
  return fence_ && fence_->GetCompletedValue() >= value;
}

uint64_t Direct3D12QueueFence::GetCompletedValue() const {
  return fence_ ? fence_->GetCompletedValue() : 0;
}

}  // namespace CopyEngine
