#pragma once
// The Direct3D 12 queues of a copy engine, one of each kind its flags ask for, and the resource-state collections
// that go with them. Held in shared ownership by every engine built from one creation record; its last owner
// drains the queues. Used by one thread at a time.

#include <array>
#include <memory>
#include <string>
#include <unordered_set>

#include "probing/copy_engine/direct3d12_queue.h"

namespace CopyEngine {

// The engine's flags, as the creation record and Init carry them.
inline constexpr uint32_t kFlagUseD3D12 = 0x1;
inline constexpr uint32_t kFlagCreateDestination = 0x2;
inline constexpr uint32_t kFlagCopyQueue = 0x4;
inline constexpr uint32_t kFlagComputeQueue = 0x8;
inline constexpr uint32_t kFlagDirectQueue = 0x10;
inline constexpr uint32_t kFlagBufferDestination = 0x20;
inline constexpr uint32_t kFlagWholeTextureWhenNoRects = 0x40;
inline constexpr uint32_t kFlagAnyVendor = 0x80;
inline constexpr uint32_t kFlagKeepD3D12 = 0x100;

using QueueKind = D3D12_COMMAND_LIST_TYPE;

// The collections of the three kinds, in the order direct, compute, copy.
using StateCollections = std::array<std::shared_ptr<SharedResourcesStateCollection>, 3>;
inline constexpr size_t kDirectCollection = 0;
inline constexpr size_t kComputeCollection = 1;
inline constexpr size_t kCopyCollection = 2;

bool WantsDirectQueue(uint32_t flags);
bool WantsComputeQueue(uint32_t flags);
bool WantsCopyQueue(uint32_t flags);

class Direct3D12QueueManager {
 public:
  Direct3D12QueueManager() = default;
  ~Direct3D12QueueManager();
  Direct3D12QueueManager(const Direct3D12QueueManager&) = delete;
  Direct3D12QueueManager& operator=(const Direct3D12QueueManager&) = delete;

  HRESULT Init(const std::string& engineName, ID3D12Device* device, const QueueTuning& tuning,
               StateCollections& collections, uint32_t flags);
  bool QueuesReady() const;
  Direct3D12Queue& GetCommandQueue(QueueKind kind, bool warn);
  bool HasQueueType(QueueKind kind) const { return createdKinds_.contains(kind); }
  HRESULT ExecuteAllCommandLists(ExecuteMode mode);
  HRESULT SynchronizeQueues(QueueKind waiting, QueueKind awaited);
  HRESULT ResetCommandAllocatorAndList(QueueKind kind);
  const StateCollections& GetSharedResourcesStateCollections() const { return collections_; }
  const std::unordered_set<QueueKind>& CreatedKinds() const { return createdKinds_; }

  // Fan out to every ready queue, in the order direct, compute, copy; states are given in that order.
  void SetResourceState(ID3D12Resource* resource, UINT subresource, const std::array<D3D12_RESOURCE_STATES, 3>& states);
  void RemoveResource(ID3D12Resource* resource);
  HRESULT CreateSharedResourcesStateCollection(std::shared_ptr<SharedResourcesStateCollection>& slot);

 private:
  uint32_t flags_ = 0;
  std::u16string name_;
  std::unordered_set<QueueKind> createdKinds_;
  Direct3D12Queue directQueue_;
  Direct3D12Queue copyQueue_;
  Direct3D12Queue computeQueue_;
  StateCollections collections_;
};

// A queue that never becomes ready, for kinds that have none; every operation on it fails.
Direct3D12Queue& EmptyQueue();

}  // namespace CopyEngine
