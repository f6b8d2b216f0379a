#pragma once
// BitmapProvider owns what one server process shares: the control block and one segment per shared surface,
// keyed by surface, region and object version. The server calls every operation while it holds its main lock;
// the provider has no lock of its own.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared_surfaces/memory/control_buffer.h"
#include "shared_surfaces/memory/shared_memory_object.h"
#include "shared_surfaces/memory/surface_key.h"
#include "shared_surfaces/memory/surface_object.h"

namespace gbuffer {

// The control object: the block, created and initialised by the process that made the object, adopted by others.
template <typename Block>
class SharedMemoryObject : public SharedMemoryObjectBase {
 public:
  explicit SharedMemoryObject(std::string name, Access access = Access::kCreateOrOpen);
  ~SharedMemoryObject() override;
  Block* Get() const { return block_; }

 private:
  Block* block_ = nullptr;
};

struct SharedObjectNames {
  std::string segmentName;
  std::string objectName;
};

struct FrameBufferLock {
  bool timedOut = false;
  uint8_t* data = nullptr;
  uint32_t stride = 0;
  // The instance that was locked: an instance made again under the same key is another one.
  uint64_t serial = 0;
};

// The largest side of a shared surface: its frame buffer stays within 32-bit sizes.
inline constexpr int64_t kLargestSharedSide = 16384;

// Whether a region may be shared: not inverted, and not larger than a surface may be.
bool IsShareableRegion(const SharedSurfaceKey& key);
// Header, pixels and the bookkeeping of a segment that serves every reader slot; nothing when it is too large.
std::optional<uint32_t> SharedSegmentSize(const SharedSurfaceKey& key);

class BitmapProvider {
 public:
  BitmapProvider(const std::string& controlObjectName, std::string segmentBaseName);
  virtual ~BitmapProvider();

  bool CreateSharedObject(const SharedSurfaceKey& key, bool flag, uint32_t objectVersion, SharedObjectNames& names);
  bool DestroySharedObject(const SharedSurfaceKey& key);
  bool LockFrameBuffer(const SharedSurfaceKey& key, FrameBufferLock& lock);
  // Unlocks what lock took; false, and nothing unlocked, when that instance is no longer the one under key.
  bool UnlockFrameBuffer(const SharedSurfaceKey& key, const FrameBufferLock& lock);
  bool NotifyUpdate(const SharedSurfaceKey& key, std::vector<uint32_t>& processIds);
  bool RemoveClientProcess(uint32_t processId);
  void SetSurfaceDestroyed(const SharedSurfaceKey& key);
  bool IsLockTimedOut(const SharedSurfaceKey& key);
  uint32_t GetSurfaceDataSize(const SharedSurfaceKey& key);
  bool GetSurfaceData(const SharedSurfaceKey& key, uint8_t* destination);
  bool SetSurfaceData(const SharedSurfaceKey& key, const uint8_t* source);

  SHMControlBuffer* Control() const { return control_.Get(); }
  // The names a shared surface gets: prefix, object, data and client data, with the region suffix from version 2.
  static std::vector<std::string> SurfaceObjectNames(const std::string& segmentBaseName, const SharedSurfaceKey& key);

 private:
  SHMSurfaceObjectBase* Find(const SharedSurfaceKey& key);
  SharedSurfaceEntry* FindEntry(const SharedSurfaceKey& key);

  std::string segmentBaseName_;
  std::map<SharedSurfaceKey, std::unique_ptr<SharedSurfaceEntry>> surfaces_;
  uint64_t lastSerial_ = 0;
  SharedMemoryObject<SHMControlBuffer> control_;
};

}  // namespace gbuffer
