#pragma once
// One Direct3D 12 command queue of the copy engine with its pool of command lists: one list is current and records,
// recorded work is batched and submitted, the queue's fence is signalled after every submission, finished lists are
// recycled, and the pool grows up to its limit when every list is busy. Resources that submitted work uses stay
// alive until that work has finished. Owned by the queue manager; used by one thread at a time.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "com_ptr.h"
#include "d3d12.h"
#include "probing/copy_engine/d3d12_queue_fence.h"
#include "probing/copy_engine/resource_states.h"

namespace CopyEngine {

struct QueueTuning {
  uint32_t batchThreshold = 50;   // batched mode submits once more commands than this are recorded
  uint32_t maxCommandLists = 20;  // the pool never grows beyond this
  uint32_t reservedCount = 2;     // carried along, read by nothing
  bool reservedFlag = false;      // carried along, read by nothing
};

enum class CommandListState : uint32_t { Closed = 0, Executing = 1, Recording = 2 };

enum class ExecuteMode : uint32_t { RecordOnly = 0, Batched = 1, Submit = 2, SubmitAndWait = 3 };

using ResourceCallback = std::function<void(ID3D12Resource*)>;
using CallbackTable = std::unordered_map<uint32_t, ResourceCallback>;

struct CommandListEntry {
  win32::ComPtr<ID3D12CommandAllocator> allocator;
  win32::ComPtr<ID3D12GraphicsCommandList> list;
  CommandListState state = CommandListState::Closed;
  uint64_t fenceValue = 0;
  uint32_t commandCount = 0;
  std::unordered_set<ID3D12Resource*> usedResources;     // for the callbacks
  std::vector<win32::ComPtr<ID3D12Resource>> keptAlive;  // until the batch has finished
  const CallbackTable* callbacks = nullptr;
};

class Direct3D12Queue {
 public:
  Direct3D12Queue() = default;
  Direct3D12Queue(const Direct3D12Queue&) = delete;
  Direct3D12Queue& operator=(const Direct3D12Queue&) = delete;

  HRESULT Init(const std::u16string& baseName, ID3D12Device* device, const QueueTuning& tuning,
               const std::shared_ptr<SharedResourcesStateCollection>& states, D3D12_COMMAND_LIST_TYPE kind);
  HRESULT ExecuteCommandLists(ExecuteMode mode);
  HRESULT ExecuteCommandLists();
  HRESULT ResetCommandAllocatorAndList();
  HRESULT WaitExecutionCompletion();
  // 1: filled; 0: nothing to wait for (or no shared handle obtained); else an error.
  HRESULT GetFenceSync(FenceSync& sync, bool withSharedHandle);
  void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION& destination, UINT x, UINT y, UINT z,
                         const D3D12_TEXTURE_COPY_LOCATION& source, const D3D12_BOX& box, bool track);
  HRESULT ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE target, const float colour[4], UINT rectCount,
                                const RECT* rects, ExecuteMode mode, ID3D12Resource* resource, bool transition);
  uint32_t RegisterCallback(ResourceCallback callback);
  bool UnregisterCallback(uint32_t id);
  void TrackResource(ID3D12Resource* resource);
  CommandListState GetCommandListState() const;

  void SetResourceState(ID3D12Resource* resource, UINT subresource, D3D12_RESOURCE_STATES state);
  void RemoveResource(ID3D12Resource* resource);
  HRESULT TransitionStateGenerate(ID3D12Resource* resource, D3D12_RESOURCE_STATES state, UINT subresource,
                                  std::vector<D3D12_RESOURCE_BARRIER>& barriers);
  HRESULT TransitionState(const std::vector<TransitionRequest>& requests, ExecuteMode mode);
  HRESULT ResourceBarrier(const std::vector<D3D12_RESOURCE_BARRIER>& barriers);

  bool Ready() const { return commandQueue_ && currentList_ && fence_; }
  ID3D12CommandQueue* CommandQueue() const { return commandQueue_.Get(); }
  const std::shared_ptr<Direct3D12QueueFence>& Fence() const { return fence_; }
  const std::u16string& Name() const { return name_; }
  size_t PoolSize() const { return pool_.size(); }
  D3D12_COMMAND_LIST_TYPE Kind() const { return kind_; }

 private:
  HRESULT CreateCommandQueue();
  HRESULT CreateCommandAllocatorAndList();
  HRESULT CreateFence(const std::u16string& baseName);
  HRESULT FindCommandList();
  HRESULT ResetCommandAllocatorAndListImpl(CommandListEntry& entry);
  HRESULT WaitExecutionCompletionOnCurrentFence();
  void ReleaseCompleted(uint64_t value);
  void Complete(CommandListEntry& entry);
  CommandListEntry* Current();
  const CommandListEntry* Current() const;

  std::u16string name_;
  QueueTuning tuning_;
  uint32_t queuedCommands_ = 0;
  bool createAllListsAtStart_ = false;
  bool shareOneAllocator_ = false;
  bool mayGrow_ = true;
  D3D12_COMMAND_LIST_TYPE kind_ = D3D12_COMMAND_LIST_TYPE_DIRECT;
  win32::ComPtr<ID3D12Device> device_;
  win32::ComPtr<ID3D12CommandQueue> commandQueue_;
  win32::ComPtr<ID3D12GraphicsCommandList> currentList_;
  std::map<ID3D12GraphicsCommandList*, CommandListEntry> pool_;
  std::map<uint64_t, CommandListEntry*> inFlight_;
  std::shared_ptr<SharedResourcesStateCollection> states_;
  std::shared_ptr<Direct3D12QueueFence> fence_;
  FenceSync lastSignal_;
  uint64_t completedValue_ = 0;
  bool hasCallbacks_ = false;
  uint32_t nextCallbackId_ = 1;
  CallbackTable callbacks_;
  SIZE_T lastRenderTarget_ = 0;
};

}  // namespace CopyEngine
