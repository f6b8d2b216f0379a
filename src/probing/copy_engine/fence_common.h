#pragma once
// What the two fence classes of the copy engine share: the owner's name, the rising value, the event of CPU waits,
// the fence's own shared handle, and the cache of fences opened from other devices' handles. Used by one thread at a
// time, its owner's.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "com_ptr.h"
#include "probing/copy_engine/copy_engine_log.h"
#include "win32/handles.h"
#include "win32/kernel_objects.h"
#include "win32/process.h"
#include "win32/sync.h"
#include "win32/time.h"

namespace CopyEngine {

// The hand-over record of one signal. The shared handle is the signalled fence's, not owned by the record; the
// fence is the one that signalled (ID3D11Fence or ID3D12Fence), empty when the record came from a handle alone.
struct FenceSync {
  HANDLE sharedHandle = nullptr;
  uint64_t value = 0;
  win32::ComPtr<IUnknown> fence;
};

inline constexpr DWORD kFenceWaitMilliseconds = 2000;

template <typename Fence>
class FenceCommon {
 protected:
  // The result of a CPU wait: reached, or why not (an arming failure, or the status of the wait that gave up).
  struct WaitOutcome {
    bool reached = false;
    HRESULT armFailure = S_OK;
    DWORD waitStatus = WAIT_OBJECT_0;
  };

  bool EventUsable() const { return static_cast<bool>(event_); }

  void MakeEvent() {
    const DWORD lastError = GetLastError();
    event_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    SetLastError(lastError);
  }

  // Waits at most 2000 ms until the fence has reached the value. An event set by an earlier wait that gave up (or
  // by an earlier, lower value) ends no wait early: only the fence's value does.
  WaitOutcome WaitForValue(Fence* fence, uint64_t value) {
    const ULONGLONG deadline = GetTickCount64() + kFenceWaitMilliseconds;
    for (;;) {
      if (fence->GetCompletedValue() >= value) return {.reached = true};
      ResetEvent(event_.get());
      if (const HRESULT armed = fence->SetEventOnCompletion(value, event_.get()); FAILED(armed)) {
        return {.armFailure = armed};
      }
      const ULONGLONG now = GetTickCount64();
      const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
      const DWORD status = WaitForSingleObject(event_.get(), left);
      if (fence->GetCompletedValue() >= value) return {.reached = true};
      if (status != WAIT_OBJECT_0 || left == 0) return {.waitStatus = status == WAIT_OBJECT_0 ? WAIT_TIMEOUT : status};
    }
  }

  // The fence another device shares through the handle, opened once. An entry keeps a duplicate of the handle it
  // was opened from, so that a handle value that was closed and given to another object opens that object afresh.
  template <typename Open>
  HRESULT OpenCached(HANDLE handle, win32::ComPtr<Fence>& fence, Open open) {
    const auto key = reinterpret_cast<uintptr_t>(handle);
    if (const auto found = opened_.find(key); found != opened_.end()) {
      if (CompareObjectHandles(handle, found->second.handle.get())) {
        fence = found->second.fence;
        return S_OK;
      }
      opened_.erase(found);
    }
    fence.Reset();
    const HRESULT result = open(handle, fence);
    if (FAILED(result)) return result;
    Opened entry{fence, win32::UniqueHandle()};
    HANDLE duplicate = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
      entry.handle.reset(duplicate);
    }
    opened_.emplace(key, std::move(entry));
    return S_OK;
  }

  void ForgetOpened() { opened_.clear(); }

  // Has the waiter (a device context or a queue) wait on the GPU for the signal that sync hands over: the fence
  // opened from its shared handle, or the fence it carries. logWaitFailure writes the waiter's own log line.
  template <typename Waiter, typename LogWaitFailure, typename OpenShared>
  HRESULT QueueWaitFor(Waiter* waiter, LogWaitFailure logWaitFailure, const FenceSync& sync, bool openShared,
                       OpenShared openSharedFence) {
    constexpr const char* kOperation = "WaitCommandQueue";
    if (!waiter) {
      TraceFailure(kOperation, name_, E_FAIL);
      return E_FAIL;
    }
    win32::ComPtr<Fence> fence;
    if (openShared) {
      if (const HRESULT opened = openSharedFence(sync.sharedHandle, fence); FAILED(opened)) return opened;
    } else if (sync.fence) {
      sync.fence.As(fence);
    }
    if (!fence) {
      TraceFailure(kOperation, name_, E_FAIL);
      return E_FAIL;
    }
    const HRESULT waited = waiter->Wait(fence.Get(), sync.value);
    if (FAILED(waited)) {
      logWaitFailure(kOperation, name_.c_str(), waited);
      TraceFailure(kOperation, name_, waited);
    }
    return waited;
  }

  std::u16string name_;
  uint64_t nextValue_ = 0;
  win32::UniqueHandle event_;
  win32::UniqueHandle sharedHandle_;

 private:
  struct Opened {
    win32::ComPtr<Fence> fence;
    win32::UniqueHandle handle;
  };
  std::unordered_map<uintptr_t, Opened> opened_;
};

}  // namespace CopyEngine
