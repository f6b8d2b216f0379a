#include "probing/copy_engine/direct3d12_queue_manager.h"

#include <exception>

#include "trace/trace.h"

namespace CopyEngine {

bool WantsDirectQueue(uint32_t flags) {
  return (flags & (kFlagUseD3D12 | kFlagDirectQueue)) == (kFlagUseD3D12 | kFlagDirectQueue);
}

bool WantsComputeQueue(uint32_t flags) {
  return (flags & (kFlagUseD3D12 | kFlagComputeQueue)) == (kFlagUseD3D12 | kFlagComputeQueue);
}

bool WantsCopyQueue(uint32_t flags) {
  if (!(flags & kFlagUseD3D12)) return false;
  return (flags & kFlagCopyQueue) || (!WantsDirectQueue(flags) && !WantsComputeQueue(flags));
}

Direct3D12Queue& EmptyQueue() {
  static Direct3D12Queue empty;
  return empty;
}

Direct3D12QueueManager::~Direct3D12QueueManager() {
  // No submitted work is lost, and the GPU is done with these queues before they go.
  if (QueuesReady()) ExecuteAllCommandLists(ExecuteMode::SubmitAndWait);
}

HRESULT Direct3D12QueueManager::Init(const std::string& engineName, ID3D12Device* device, const QueueTuning& tuning,
                                     StateCollections& collections, uint32_t flags) {
  flags_ = flags;
  if (QueuesReady()) return S_OK;
  name_ = WideName(engineName);
  struct Wanted {
    bool wanted;
    size_t collection;
    Direct3D12Queue& queue;
    QueueKind kind;
  };
  const Wanted queues[] = {
      {WantsDirectQueue(flags), kDirectCollection, directQueue_, D3D12_COMMAND_LIST_TYPE_DIRECT},
      {WantsComputeQueue(flags), kComputeCollection, computeQueue_, D3D12_COMMAND_LIST_TYPE_COMPUTE},
      {WantsCopyQueue(flags), kCopyCollection, copyQueue_, D3D12_COMMAND_LIST_TYPE_COPY},
  };
  HRESULT result = S_OK;
  for (const Wanted& wanted : queues) {
    if (!wanted.wanted) continue;
    if (const HRESULT made = CreateSharedResourcesStateCollection(collections[wanted.collection]); FAILED(made)) {
      return made;
    }
    result = wanted.queue.Init(name_, device, tuning, collections[wanted.collection], wanted.kind);
    if (FAILED(result)) return result;
    createdKinds_.insert(wanted.kind);
  }
  collections_ = collections;
  return result;
}

bool Direct3D12QueueManager::QueuesReady() const {
  if (WantsDirectQueue(flags_) && !directQueue_.Ready()) return false;
  if (WantsComputeQueue(flags_) && !computeQueue_.Ready()) return false;
  if (WantsCopyQueue(flags_) && !copyQueue_.Ready()) return false;
  return (flags_ & kFlagUseD3D12) != 0;
}

Direct3D12Queue& Direct3D12QueueManager::GetCommandQueue(QueueKind kind, bool warn) {
  Direct3D12Queue* queue = nullptr;
  switch (kind) {
    case D3D12_COMMAND_LIST_TYPE_DIRECT:
      queue = &directQueue_;
      break;
    case D3D12_COMMAND_LIST_TYPE_COMPUTE:
      queue = &computeQueue_;
      break;
    case D3D12_COMMAND_LIST_TYPE_COPY:
      queue = &copyQueue_;
      break;
    default:
      return EmptyQueue();
  }
  if (warn && !queue->Ready()) TraceFailure("GetCommandQueue", name_, E_FAIL);
  return *queue;
}

HRESULT Direct3D12QueueManager::ExecuteAllCommandLists(ExecuteMode mode) {
  if (!QueuesReady()) return E_FAIL;
  if (mode != ExecuteMode::Submit && mode != ExecuteMode::SubmitAndWait) return S_OK;
  Direct3D12Queue* const queues[] = {&directQueue_, &computeQueue_, &copyQueue_};
  HRESULT result = S_OK;
  for (Direct3D12Queue* queue : queues) {
    if (queue->Ready() && queue->GetCommandListState() == CommandListState::Recording) {
      result = queue->ExecuteCommandLists();
      if (FAILED(result)) return result;
    }
  }
  if (mode != ExecuteMode::SubmitAndWait) return result;
  for (Direct3D12Queue* queue : queues) {
    if (!queue->Ready()) continue;
    if (queue->GetCommandListState() == CommandListState::Recording) {
      result = queue->ExecuteCommandLists();
      if (FAILED(result)) return result;
    }
    if (queue->GetCommandListState() == CommandListState::Executing) {
      result = queue->WaitExecutionCompletion();
      if (FAILED(result)) return result;
    }
  }
  return result;
}

HRESULT Direct3D12QueueManager::SynchronizeQueues(QueueKind waiting, QueueKind awaited) {
  if (waiting == awaited) return S_OK;
  Direct3D12Queue& awaitedQueue = GetCommandQueue(awaited, true);
  if (!awaitedQueue.Ready()) return E_FAIL;
  FenceSync sync;
  const HRESULT found = awaitedQueue.GetFenceSync(sync, false);
  if (FAILED(found)) return found;
  if (found == 0 || !sync.fence) return S_OK;
  Direct3D12Queue& waitingQueue = GetCommandQueue(waiting, true);
  if (!waitingQueue.Ready()) return E_FAIL;
  return waitingQueue.Fence()->WaitCommandQueue(sync, false);
}

HRESULT Direct3D12QueueManager::ResetCommandAllocatorAndList(QueueKind kind) {
  Direct3D12Queue& queue = GetCommandQueue(kind, true);
  if (!queue.Ready()) return E_FAIL;
  return queue.ResetCommandAllocatorAndList();
}

void Direct3D12QueueManager::SetResourceState(ID3D12Resource* resource, UINT subresource,
                                              const std::array<D3D12_RESOURCE_STATES, 3>& states) {
  Direct3D12Queue* const queues[] = {&directQueue_, &computeQueue_, &copyQueue_};
  for (size_t i = 0; i < 3; ++i) {
    if (queues[i]->Ready()) queues[i]->SetResourceState(resource, subresource, states[i]);
  }
}

void Direct3D12QueueManager::RemoveResource(ID3D12Resource* resource) {
  for (Direct3D12Queue* queue : {&directQueue_, &computeQueue_, &copyQueue_}) {
    if (queue->Ready()) queue->RemoveResource(resource);
  }
}

HRESULT Direct3D12QueueManager::CreateSharedResourcesStateCollection(
    std::shared_ptr<SharedResourcesStateCollection>& slot) {
  if (slot) return S_OK;
  try {
    slot = std::make_shared<SharedResourcesStateCollection>();
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "CreateSharedResourcesStateCollection (%s): %s", NarrowName(name_).c_str(), error.what());
    return E_FAIL;
  }
  return slot ? S_OK : E_FAIL;
}

}  // namespace CopyEngine
