// The copy engine's use of its queues: which one copies, submitting them all, and ordering work between them and
// the Direct3D 11 immediate context on the GPU.
#include "probing/copy_engine/d3d12_copy_engine.h"

namespace CopyEngine {

namespace {

Direct3D12QueueManager& EmptyManager() {
  static Direct3D12QueueManager empty;
  return empty;
}

}  // namespace

QueueKind D3D12CopyEngine::GetQueueType() const {
  if ((flags_ & (kFlagUseD3D12 | kFlagCopyQueue)) == (kFlagUseD3D12 | kFlagCopyQueue)) {
    return D3D12_COMMAND_LIST_TYPE_COPY;
  }
  if ((flags_ & (kFlagUseD3D12 | kFlagComputeQueue)) == (kFlagUseD3D12 | kFlagComputeQueue)) {
    return D3D12_COMMAND_LIST_TYPE_COMPUTE;
  }
  return D3D12_COMMAND_LIST_TYPE_DIRECT;
}

Direct3D12QueueManager& D3D12CopyEngine::GetQueueManager() {
  return queueManager_ ? *queueManager_ : EmptyManager();
}

Direct3D12Queue& D3D12CopyEngine::GetCommandQueue(QueueKind kind) {
  return queueManager_ ? queueManager_->GetCommandQueue(kind, true) : EmptyQueue();
}

HRESULT D3D12CopyEngine::ExecuteAll() {
  return GetQueueManager().ExecuteAllCommandLists(ExecuteMode::Submit);
}

HRESULT D3D12CopyEngine::ExecuteAllAndWait() {
  return GetQueueManager().ExecuteAllCommandLists(ExecuteMode::SubmitAndWait);
}

HRESULT D3D12CopyEngine::WaitForOtherQueues(QueueKind kind) {
  Direct3D12QueueManager& manager = GetQueueManager();
  if (!manager.QueuesReady()) return E_FAIL;
  for (const QueueKind other : manager.CreatedKinds()) {
    if (other == kind) continue;
    if (const HRESULT synchronised = manager.SynchronizeQueues(kind, other); FAILED(synchronised)) return synchronised;
  }
  return S_OK;
}

HRESULT D3D12CopyEngine::MakeOtherQueuesWait(QueueKind kind) {
  Direct3D12QueueManager& manager = GetQueueManager();
  if (!manager.QueuesReady()) return E_FAIL;
  for (const QueueKind other : manager.CreatedKinds()) {
    if (other == kind) continue;
    if (const HRESULT synchronised = manager.SynchronizeQueues(other, kind); FAILED(synchronised)) return synchronised;
  }
  return S_OK;
}

HRESULT D3D12CopyEngine::WaitD3D11OnD3D12Queues() {
  Direct3D12QueueManager& manager = GetQueueManager();
  if (!d3d11Fence_ || !manager.QueuesReady()) return E_FAIL;
  for (const QueueKind kind : manager.CreatedKinds()) {
    FenceSync sync;
    const HRESULT found = manager.GetCommandQueue(kind, true).GetFenceSync(sync, true);
    if (FAILED(found)) return found;
    if (found == 0 || !sync.fence) continue;
    const HRESULT waited = d3d11Fence_->WaitCommandQueue(FenceSync{sync.sharedHandle, sync.value, nullptr}, true);
    if (FAILED(waited)) return waited;
  }
  return S_OK;
}

HRESULT D3D12CopyEngine::WaitD3D12QueuesOnD3D11() {
  Direct3D12QueueManager& manager = GetQueueManager();
  if (!d3d11Fence_ || !manager.QueuesReady()) return E_FAIL;
  FenceSync signalled;
  if (const HRESULT result = d3d11Fence_->SignalCommandQueue(signalled, true); FAILED(result)) return result;
  for (const QueueKind kind : manager.CreatedKinds()) {
    const std::shared_ptr<Direct3D12QueueFence>& fence = manager.GetCommandQueue(kind, true).Fence();
    if (!fence) return E_FAIL;
    if (const HRESULT waited = fence->WaitCommandQueue(signalled.sharedHandle, signalled.value); FAILED(waited)) {
      return waited;
    }
  }
  return S_OK;
}

}  // namespace CopyEngine
