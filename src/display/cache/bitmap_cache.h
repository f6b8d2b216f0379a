#pragma once
// The session's bitmap and object cache: a ring of object storage whose size, number of handles and largest object
// the server chose at INIT. The server fills it object by object, releases and keeps alive handles with purges, and
// drawing commands read objects back by handle. Each object is an 8-byte header {u32 data length, u8 accessed, three
// zero bytes} followed by its data.
//
// Owned by the session; used only on the command thread under the protocol mutex, so it has no lock of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "display/cache/cache_memory.h"
#include "display/cache/cache_storage.h"
#include "display/cache/handle_disambiguation.h"

namespace ovn::gfx::cache {

// Handler statuses of the cache commands.
enum CacheStatus : uint32_t {
  kCacheOk = 0,
  kCacheNoMemory = 2,
  kCacheFailed = 6,
  kCacheRejected = 8,
};

inline constexpr uint32_t kObjectHeaderBytes = 8;
inline constexpr uint32_t kNoPosition = 0xFFFFFFFF;

// What the server chose at INIT, and the session's chunk power.
struct CacheGeometry {
  uint32_t cachePower = 0;
  uint32_t handlePower = 0;
  uint32_t maxObjectSize = 0;
  uint32_t chunkPower = 0;
  bool hashHandles = false;
};

// An object that LocateObject found: its data, contiguous until the next ResetTemporaryMemory.
struct LocatedObject {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  bool accessedBefore = false;
  explicit operator bool() const { return data != nullptr; }
};

class QxBitmapCache {
 public:
  explicit QxBitmapCache(CacheAllocator& allocator = HeapAllocator()) : allocator_(&allocator) {}
  QxBitmapCache(const QxBitmapCache&) = delete;
  QxBitmapCache& operator=(const QxBitmapCache&) = delete;

  // Set by INIT before AllocAndClear.
  CacheGeometry geometry;

  // Allocates storage, handles and (with hash handles) the disambiguation block for the geometry: kCacheOk, or
  // kCacheNoMemory with everything freed again.
  uint32_t AllocAndClear();
  // Frees everything; with keepConfiguration the geometry stays for the next AllocAndClear.
  void Free(bool keepConfiguration);
  // Storage and handles exist.
  bool IsConfigured() const;
  bool Chunked() const { return storage_.Chunked(); }

  // A new object: bound to the next handle unless that handle is still bound (then dropped, with a trace). Answers
  // whether it was stored.
  bool AddNewObject(std::span<const uint8_t> data);
  // Appends to the newest object. kCacheFailed, with nothing changed, when the cache is not configured or the newest
  // handle is unbound.
  uint32_t ExtendObject(std::span<const uint8_t> data);
  // The newest object's handle, the one that ExtendObject grows.
  uint16_t NewestHandle() const { return static_cast<uint16_t>((objectCount_ - 1) & handleMask_); }
  LocatedObject LocateObject(uint16_t handle);
  // Stores a copy of a bound object as the newest object, keeping its header (accessed flag included).
  uint32_t CopyObjectToFront(uint16_t handle);
  // Called for each handle that a purge releases, before the handle is unbound (the decoded copies of it go).
  using ReleasedHandle = std::function<void(uint16_t handle)>;
  // Bit i (least significant bit of each byte first) speaks of handle purgeCursor + i: 1 keeps the object as a
  // copy under a new handle, 0 drops it; either way the old handle is released.
  uint32_t PurgeMemoryCache(uint32_t bitCount, std::span<const uint8_t> bits, const ReleasedHandle& released = {});
  void ResetTemporaryMemory() { storage_.ResetTemporary(); }

  // Hash handles (only while geometry.hashHandles is set and the cache is allocated).
  // Registers the newest object under the hash of its bytes.
  void AssignHashHandle();
  uint32_t DisambiguateCacheHandle(uint16_t hashHandle, bool mayReadBits);
  // After a purge kept oldHandle's object as the newest one: its entry follows it.
  void MoveHashHandle(uint16_t oldHandle);
  // A purge drops the handle's object: its entry goes back to the free list.
  void RemoveHashHandle(uint16_t handle);
  uint32_t StoreDisambiguationData(uint32_t bitCount, std::span<const uint8_t> bytes);
  QxHandleDisambiguation* Disambiguation() { return disambiguation_.get(); }

  // Storage access.
  CacheSpan AccessCacheMemory(uint32_t length, uint32_t position) const { return storage_.Access(length, position); }
  void WriteToCache(const uint8_t* source, uint32_t length, uint32_t position);
  void ReadFromCache(uint8_t* destination, uint32_t length, uint32_t position) const;

  // Handles.
  bool AssignMemoryIndexToHandle(uint32_t position, uint16_t handle);
  // The bound position masked to the ring, or kNoPosition.
  uint32_t GetMemoryIndexFromHandle(uint16_t handle) const;
  bool IsBound(uint16_t handle) const;

  uint32_t WritePosition() const { return writePosition_; }
  uint32_t ObjectCount() const { return objectCount_; }
  uint32_t PurgeCursor() const { return purgeCursor_; }
  uint16_t HandleMask() const { return handleMask_; }
  uint32_t CacheSize() const { return storage_.CacheSize(); }
  uint32_t TempChunkCount() const { return storage_.TempChunkCount(); }

 private:
  struct Header {
    uint32_t length = 0;
    uint8_t accessed = 0;
  };
  Header ReadHeader(uint32_t position) const;
  void WriteHeader(uint32_t position, const Header& header);
  bool StoreObject(const Header& header, std::span<const uint8_t> data);
  void Unbind(uint16_t handle);
  std::span<const uint8_t> LocateForHash(uint16_t handle);

  CacheAllocator* allocator_;
  CacheStorage storage_;
  uint16_t handleMask_ = 0;
  uint32_t writePosition_ = 0;
  uint32_t purgeCursor_ = 0;
  uint32_t objectCount_ = 0;
  CacheArray<uint32_t> handleToPosition_;
  CacheArray<uint64_t> handleValid_;
  CacheObject<QxHandleDisambiguation> disambiguation_;
  std::vector<uint8_t> copyScratch_;  // the object being kept alive by a purge
};

}  // namespace ovn::gfx::cache

// The session context names the cache record plainly, beside its other Qx records.
using QxBitmapCache = ovn::gfx::cache::QxBitmapCache;
