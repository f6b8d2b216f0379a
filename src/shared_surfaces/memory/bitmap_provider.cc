#include "shared_surfaces/memory/bitmap_provider.h"

#include <cstring>
#include <new>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>

#include "shared_surfaces/memory/shared_clock.h"
#include "shared_surfaces/messages/records.h"
#include "shared_surfaces/service_trace.h"

namespace gbuffer {

namespace {

constexpr uint32_t kWriteLockMicroseconds = 2'000'000;

// What a segment spends besides the header and the pixels: its own bookkeeping, the three names (at their
// longest), the vector and the map took 756 bytes, and each reader's map node 80, in the largest kind; both are
// rounded up for the allocator's alignment.
constexpr uint32_t kSegmentBookkeepingBytes = 1024;
constexpr uint32_t kBytesPerReaderNode = 96;

}  // namespace

template <typename Block>
SharedMemoryObject<Block>::SharedMemoryObject(std::string name, Access access)
    : SharedMemoryObjectBase(std::move(name), access) {
  if (!Map(sizeof(Block))) return;
  void* address = GetAddress();
  if (Created()) {
    std::memset(address, 0, sizeof(Block));
    block_ = new (address) Block();
  } else {
    block_ = static_cast<Block*>(address);
  }
}

template <typename Block>
SharedMemoryObject<Block>::~SharedMemoryObject() {
  if (block_ && Created()) block_->~Block();
}

template class SharedMemoryObject<SHMControlBuffer>;

bool IsShareableRegion(const SharedSurfaceKey& key) {
  const int64_t width = int64_t{key.right} - key.left;
  const int64_t height = int64_t{key.bottom} - key.top;
  return width >= 0 && height >= 0 && width <= kLargestSharedSide && height <= kLargestSharedSide;
}

std::optional<uint32_t> SharedSegmentSize(const SharedSurfaceKey& key) {
  const uint32_t header = GetSharedSurfaceHeaderSize(key.objectVersion);
  if (header == 0 || !IsShareableRegion(key)) return std::nullopt;
  const uint64_t pixels = uint64_t(key.right - key.left) * uint64_t(key.bottom - key.top) * kBytesPerPixel;
  const uint64_t size = header + pixels + kSegmentBookkeepingBytes + uint64_t{kReaderSlots} * kBytesPerReaderNode;
  if (size > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(size);
}

std::vector<std::string> BitmapProvider::SurfaceObjectNames(const std::string& segmentBaseName,
                                                            const SharedSurfaceKey& key) {
  const std::string prefix = segmentBaseName + "_" + std::to_string(key.surfaceId);
  std::vector<std::string> names{prefix, prefix + "_object", prefix + "_object_data", prefix + "_object_client_data"};
  if (static_cast<int32_t>(key.objectVersion) >= static_cast<int32_t>(kObjectVersion2)) {
    const std::string suffix = "_" + std::to_string(key.left) + "_" + std::to_string(key.top) + "_" +
                               std::to_string(key.right) + "_" + std::to_string(key.bottom);
    for (std::string& name : names) name += suffix;
  }
  return names;
}

BitmapProvider::BitmapProvider(const std::string& controlObjectName, std::string segmentBaseName)
    : segmentBaseName_(std::move(segmentBaseName)), control_(controlObjectName) {}

BitmapProvider::~BitmapProvider() {
  if (SHMControlBuffer* control = control_.Get()) control->Shutdown();
  while (!surfaces_.empty()) DestroySharedObject(surfaces_.begin()->first);
}

SharedSurfaceEntry* BitmapProvider::FindEntry(const SharedSurfaceKey& key) {
  const auto found = surfaces_.find(key);
  return found == surfaces_.end() ? nullptr : found->second.get();
}

SHMSurfaceObjectBase* BitmapProvider::Find(const SharedSurfaceKey& key) {
  SharedSurfaceEntry* entry = FindEntry(key);
  return entry ? entry->object.get() : nullptr;
}

bool BitmapProvider::CreateSharedObject(const SharedSurfaceKey& key, bool flag, uint32_t objectVersion,
                                        SharedObjectNames& names) {
  SharedSurfaceKey sized = key;
  sized.objectVersion = objectVersion;
  const std::vector<std::string> objectNames = SurfaceObjectNames(segmentBaseName_, sized);
  const std::string& segmentName = objectNames[0];
  const std::optional<uint32_t> size = SharedSegmentSize(sized);
  if (!size) return false;
  for (const std::string& name : objectNames) SharedMemoryObjectBase::Remove(name);

  auto holder = std::make_unique<SharedSurfaceEntry>();
  try {
    if (!CreateSharedSurface(*holder, segmentName, *size, objectVersion)) return false;
    if (!holder->segment || !holder->segment->IsOpen()) {
      TraceLine(false, "%s:: managed shared memory fail to allocate or initialize. surfaceId %d, objectName %s.\n",
                "BitmapProvider::CreateSharedObject", key.surfaceId, objectNames[1].c_str());
      return false;
    }
    if (!holder->object) {
      TraceLine(false, "%s:: shared object fail to allocate. surfaceId %d, objectName %s.\n",
                "BitmapProvider::CreateSharedObject", key.surfaceId, objectNames[1].c_str());
      return false;
    }
    if (!holder->object->Initialize(key, flag, objectNames[1], objectNames[2], objectNames[3])) {
      TraceLine(false, "%s:: shared object fail to initialize. surfaceId %d, region {%d,%d,%d,%d}, objectName %s.\n",
                "BitmapProvider::CreateSharedObject", key.surfaceId, key.left, key.top, key.right, key.bottom,
                objectNames[1].c_str());
      return false;
    }
  } catch (const bip::interprocess_exception& e) {
    TraceLine(true, "%s:: exception in creating ManagedSharedMemoryObject. name %s. error: code: %d, msg: %s\n",
              "BitmapProvider::CreateSharedObject", segmentName.c_str(), static_cast<int>(e.get_error_code()),
              e.what());
    return false;
  } catch (const std::bad_alloc&) {
    TraceLine(true, "%s:: exception in creating ManagedSharedMemoryObject. name %s. error: code: %d, msg: %s\n",
              "BitmapProvider::CreateSharedObject", segmentName.c_str(), static_cast<int>(bip::out_of_memory_error),
              "segment out of memory");
    return false;
  }
  holder->objectVersion = objectVersion;
  holder->serial = ++lastSerial_;
  names = {objectNames[0], objectNames[1]};
  surfaces_.emplace(key, std::move(holder));
  return true;
}

bool BitmapProvider::DestroySharedObject(const SharedSurfaceKey& key) {
  const auto found = surfaces_.find(key);
  if (found == surfaces_.end()) return false;
  try {
    found->second->object.reset();
  } catch (const bip::interprocess_exception& e) {
    TraceLine(true, "%s:: exception in destroying client data of shared surface. error: code: %d, msg: %s\n",
              "BitmapProvider::DestroySharedObject", static_cast<int>(e.get_error_code()), e.what());
  }
  std::unique_ptr<SharedSurfaceEntry> holder = std::move(found->second);
  surfaces_.erase(found);
  holder->Release();
  return true;
}

bool BitmapProvider::LockFrameBuffer(const SharedSurfaceKey& key, FrameBufferLock& lock) {
  lock.timedOut = false;
  lock.serial = 0;
  SharedSurfaceEntry* entry = FindEntry(key);
  SHMSurfaceObjectBase* object = entry ? entry->object.get() : nullptr;
  if (!object) return false;
  bip::interprocess_sharable_mutex* frameBufferLock = object->GetFrameBufferLock();
  if (!frameBufferLock) return false;
  const auto deadline = DeadlineAfter(std::chrono::microseconds(kWriteLockMicroseconds));
  bool locked = false;
  try {
    locked = frameBufferLock->timed_lock(deadline);
  } catch (const bip::interprocess_exception&) {
    locked = false;
  }
  if (!locked) {
    TraceLine(true, "%s:: surface %d :: failed to acquire write lock\n", "BitmapProvider::LockFrameBuffer",
              key.surfaceId);
    lock.timedOut = true;
    return false;
  }
  SurfaceInfo info;
  object->GetSurfaceInfo(info);
  lock.data = info.data;
  lock.stride = info.stride;
  lock.serial = entry->serial;
  return true;
}

bool BitmapProvider::UnlockFrameBuffer(const SharedSurfaceKey& key, const FrameBufferLock& lock) {
  SharedSurfaceEntry* entry = FindEntry(key);
  // The locked instance was destroyed, and its lock with it; the one under the key now is not this writer's.
  if (!entry || entry->serial != lock.serial || !entry->object || !entry->object->GetFrameBufferLock()) return false;
  try {
    entry->object->GetFrameBufferLock()->unlock();
  } catch (const bip::interprocess_exception&) {
    return false;
  }
  return true;
}

bool BitmapProvider::NotifyUpdate(const SharedSurfaceKey& key, std::vector<uint32_t>& processIds) {
  SHMControlBuffer* control = control_.Get();
  if (!control) return false;
  control->RecoverLock();
  SHMSurfaceObjectBase* object = Find(key);
  if (!object) return true;
  const uint32_t readers = object->GetClientCount();
  if (readers == 0) return true;
  const std::vector<uint32_t> unresponsive = object->CollectUnresponsiveClients();
  for (const uint32_t id : unresponsive) {
    control->RemoveClient(id);
    const uint32_t processId = control->GetClientProcessId(id);
    if (processId != kNoProcessId) processIds.push_back(processId);
  }
  if (readers > unresponsive.size()) control->NotifyAll();
  return true;
}

bool BitmapProvider::RemoveClientProcess(uint32_t processId) {
  SHMControlBuffer* control = control_.Get();
  if (!control) return false;
  const uint32_t id = control->FindClient(processId);
  if (id == kNoShmClient) return false;
  control->RemoveClient(id);
  for (auto& [key, holder] : surfaces_) holder->object->RemoveClient(id);
  return true;
}

void BitmapProvider::SetSurfaceDestroyed(const SharedSurfaceKey& key) {
  SHMSurfaceObjectBase* object = Find(key);
  if (!object) return;
  object->SetDestroyed();
  if (SHMControlBuffer* control = control_.Get()) control->NotifyAll();
}

bool BitmapProvider::IsLockTimedOut(const SharedSurfaceKey& key) {
  SHMSurfaceObjectBase* object = Find(key);
  return object && object->IsLockTimedOut();
}

uint32_t BitmapProvider::GetSurfaceDataSize(const SharedSurfaceKey& key) {
  SHMSurfaceObjectBase* object = Find(key);
  if (!object) return 0;
  SurfaceInfo info;
  object->GetSurfaceInfo(info);
  return static_cast<uint32_t>(info.size);
}

bool BitmapProvider::GetSurfaceData(const SharedSurfaceKey& key, uint8_t* destination) {
  SHMSurfaceObjectBase* object = Find(key);
  if (!object) return false;
  object->GetSurfaceData(destination);
  return true;
}

bool BitmapProvider::SetSurfaceData(const SharedSurfaceKey& key, const uint8_t* source) {
  SHMSurfaceObjectBase* object = Find(key);
  if (!object) return false;
  object->SetSurfaceData(source);
  return true;
}

}  // namespace gbuffer
