/*
 * Keeps variable-length objects in a ring of storage, addressed by handles that count up and wrap
 * at handleMask_. AllocAndClear must succeed first; StoreObject then appends a header and data at
 * the write position and binds the next handle, and LocateObject turns a handle back into bytes.
 * PurgeMemoryCache walks the handles from purgeCursor_ on, copying kept objects to the front under
 * new handles and releasing the old ones. The optional disambiguation table follows these moves by
 * content hash.
 */
#include "display/cache/bitmap_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "trace/trace.h"

namespace ovn::gfx::cache {
namespace {

// Handles are uint16_t, so 2^16 of them, with mask 65535, are the most that can be told apart.
constexpr uint32_t kMaxHandlePower = 16;
constexpr uint32_t kAccessedOffset = 4;

constexpr uint32_t RoundUp4(uint32_t n) {
  return (n + 3) & ~3u;
}

}  // namespace

// The caller sets geometry first. An earlier cache is released before the new one is allocated,
// and a failed allocation ends in Free(false), which also clears geometry, so a retry needs it set
// again.
uint32_t QxBitmapCache::AllocAndClear() {
  const CacheGeometry wanted = geometry;
  Free(true);
  try {
    if (wanted.handlePower > kMaxHandlePower ||
        !storage_.Allocate(*allocator_, wanted.cachePower, wanted.maxObjectSize, wanted.chunkPower)) {
      throw std::bad_alloc();
    }
    const size_t handles = size_t{1} << wanted.handlePower;
    // One bit per handle in 64-bit words, rounded up: 16 handles take 1 word, 4096 take 64.
    if (!handleValid_.Allocate(*allocator_, (handles + 63) / 64)) throw std::bad_alloc();
    handleMask_ = uint16_t(handles - 1);
    if (!handleToPosition_.Allocate(*allocator_, handles)) {
      DVQ_TRACE(DVQ_ERROR, "AllocateMemoryHandleToIndexMap: no memory for 2^%u handles", wanted.handlePower);
      throw std::bad_alloc();
    }
    if (wanted.hashHandles && !disambiguation_.Make(*allocator_)) throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
    DVQ_TRACE(DVQ_ERROR, "QX2CacheAllocAndClear: no memory for a cache of 2^%u bytes and 2^%u handles",
              wanted.cachePower, wanted.handlePower);
    Free(false);
    return kCacheNoMemory;
  }
  return kCacheOk;
}

void QxBitmapCache::Free(bool keepConfiguration) {
  DVQ_TRACE(DVQ_INFO, "QX2CacheFree: %s the configuration", keepConfiguration ? "keeping" : "clearing");
  storage_.Free();
  handleToPosition_.Reset();
  disambiguation_.Reset();
  handleValid_.Reset();
  handleMask_ = 0;
  writePosition_ = 0;
  purgeCursor_ = 0;
  objectCount_ = 0;
  if (!keepConfiguration) geometry = {};
}

bool QxBitmapCache::IsConfigured() const {
  return !handleToPosition_.empty() && storage_.CacheSize() != 0;
}

bool QxBitmapCache::IsBound(uint16_t handle) const {
  const uint32_t h = handle & handleMask_;
  return !handleValid_.empty() && (handleValid_[h / 64] >> (h % 64) & 1);
}

// Refuses a handle that is still bound, because rebinding it would lose the position of the object
// it names. The position is stored as given; GetMemoryIndexFromHandle masks it into the ring.
bool QxBitmapCache::AssignMemoryIndexToHandle(uint32_t position, uint16_t handle) {
  if (handleValid_.empty()) return false;
  const uint32_t h = handle & handleMask_;
  if (IsBound(uint16_t(h))) {
    DVQ_TRACE(DVQ_ERROR, "AssignMemoryIndexToHandle: handle %u is still bound", h);
    return false;
  }
  handleToPosition_[h] = position;
  handleValid_[h / 64] |= uint64_t{1} << (h % 64);
  return true;
}

uint32_t QxBitmapCache::GetMemoryIndexFromHandle(uint16_t handle) const {
  if (!IsBound(handle)) {
    DVQ_TRACE(DVQ_ERROR, "GetMemoryIndexFromHandle: handle %u is not bound (purge cursor %u, %u objects)",
              handle & handleMask_, purgeCursor_, objectCount_);
    return kNoPosition;
  }
  return handleToPosition_[handle & handleMask_] & storage_.CacheMask();
}

// Clears only the valid bit; the old position stays in the map, where IsBound keeps it from being
// used.
void QxBitmapCache::Unbind(uint16_t handle) {
  const uint32_t h = handle & handleMask_;
  handleValid_[h / 64] &= ~(uint64_t{1} << (h % 64));
}

void QxBitmapCache::WriteToCache(const uint8_t* source, uint32_t length, uint32_t position) {
  storage_.Write(source, length, position);
}

void QxBitmapCache::ReadFromCache(uint8_t* destination, uint32_t length, uint32_t position) const {
  storage_.Read(destination, length, position);
}

QxBitmapCache::Header QxBitmapCache::ReadHeader(uint32_t position) const {
  uint8_t bytes[kObjectHeaderBytes] = {};
  storage_.Read(bytes, kObjectHeaderBytes, position);
  Header header;
  std::memcpy(&header.length, bytes, sizeof header.length);
  header.accessed = bytes[kAccessedOffset];
  return header;
}

void QxBitmapCache::WriteHeader(uint32_t position, const Header& header) {
  uint8_t bytes[kObjectHeaderBytes] = {};
  std::memcpy(bytes, &header.length, sizeof header.length);
  bytes[kAccessedOffset] = header.accessed;
  storage_.Write(bytes, kObjectHeaderBytes, position);
}

// The handle is bound before anything is written, so a refusal leaves the ring and the counters
// untouched. Starts are rounded up to 4 bytes: with the write position at 13, the object starts at
// 16.
bool QxBitmapCache::StoreObject(const Header& header, std::span<const uint8_t> data) {
  const uint32_t start = RoundUp4(writePosition_);
  if (!AssignMemoryIndexToHandle(start, uint16_t(objectCount_ & handleMask_))) return false;
  // Counts copies made by a purge too, and a purge does not lower it; its low bits give the next
  // handle.
  ++objectCount_;
  writePosition_ = start + kObjectHeaderBytes + uint32_t(data.size());
  const uint32_t at = start & storage_.CacheMask();
  WriteHeader(at, header);
  storage_.Write(data.data(), uint32_t(data.size()), at + kObjectHeaderBytes);
  return true;
}

bool QxBitmapCache::AddNewObject(std::span<const uint8_t> data) {
  if (!IsConfigured() || data.size() > UINT32_MAX - kObjectHeaderBytes) return false;
  if (StoreObject({uint32_t(data.size()), 0}, data)) return true;
  DVQ_TRACE(DVQ_ERROR, "AddNewObject: object %u dropped, its handle is still bound", objectCount_);
  return false;
}

// Only the newest object can grow, because writePosition_ is its end. The position is not rounded
// up here, since the new bytes must follow the old ones directly.
uint32_t QxBitmapCache::ExtendObject(std::span<const uint8_t> data) {
  if (!IsConfigured() || objectCount_ == 0 || data.size() > UINT32_MAX) return kCacheFailed;
  // The handle is looked up before anything moves, so that a failed extension changes nothing.
  const uint32_t start = GetMemoryIndexFromHandle(NewestHandle());
  if (start == kNoPosition) return kCacheFailed;
  const uint32_t length = uint32_t(data.size());
  // With a 1024-byte cache, start 1000 and write position 1030, the mask gives 6; that is below
  // start, so it becomes 1030 again.
  uint32_t at = writePosition_ & storage_.CacheMask();
  // The ring wrapped while the object grew: its data goes on contiguously past the end.
  if (at < start) at += storage_.CacheSize();
  writePosition_ += length;
  storage_.Write(data.data(), length, at);
  Header header = ReadHeader(start);
  header.length += length;
  WriteHeader(start, header);
  return kCacheOk;
}

// Looking an object up also marks it as accessed; accessedBefore reports the flag as it was before
// this call. The result points into the storage itself unless the bytes cross a chunk boundary.
LocatedObject QxBitmapCache::LocateObject(uint16_t handle) {
  if (!IsConfigured()) {
    DVQ_TRACE(DVQ_ERROR, "LocateObject: the cache is not configured");
    return {};
  }
  if (handle >= objectCount_) {
    DVQ_TRACE(DVQ_ERROR, "LocateObject: handle %u is beyond the %u objects", handle, objectCount_);
    return {};
  }
  const uint32_t position = GetMemoryIndexFromHandle(handle);
  if (position == kNoPosition) return {};

  Header header = ReadHeader(position);
  LocatedObject object;
  object.accessedBefore = header.accessed != 0;
  *storage_.ByteAt(position + kAccessedOffset) = 1;

  // A length that later objects overwrote is believed only as far as the storage reaches.
  const uint32_t dataAt = position + kObjectHeaderBytes;
  const uint32_t available =
      storage_.Chunked() ? storage_.CacheSize() - kObjectHeaderBytes : storage_.BlockBytesFrom(dataAt);
  object.length = std::min(header.length, available);
  if (!storage_.Chunked()) {
    object.data = storage_.ByteAt(dataAt);
    return object;
  }
  const uint32_t chunkOffset = dataAt & (storage_.ChunkSize() - 1);
  // With 4096-byte chunks and data at offset 4000, 96 bytes end exactly at the boundary and are
  // used in place; 97 need a contiguous copy.
  if (uint64_t{chunkOffset} + object.length <= storage_.ChunkSize()) {
    object.data = storage_.ByteAt(dataAt);
  } else {
    object.data = storage_.TemporaryCopy(handle & handleMask_, object.length, dataAt);
    if (!object.data) DVQ_TRACE(DVQ_ERROR, "LocateObject: no temporary memory for handle %u", handle);
  }
  return object;
}

uint32_t QxBitmapCache::CopyObjectToFront(uint16_t handle) {
  if (!IsConfigured()) {
    DVQ_TRACE(DVQ_ERROR, "CopyObjectToFront: the cache is not configured");
    return kCacheFailed;
  }
  const uint32_t position = GetMemoryIndexFromHandle(handle);
  if (position == kNoPosition) return kCacheFailed;
  // Read before LocateObject sets the accessed flag, so that the copy keeps the flag the object
  // had.
  const Header header = ReadHeader(position);
  ResetTemporaryMemory();
  const LocatedObject object = LocateObject(handle);
  if (!object) return kCacheFailed;
  // The copy may land on the bytes it is made from.
  try {
    copyScratch_.assign(object.data, object.data + object.length);
  } catch (const std::bad_alloc&) {
    return kCacheNoMemory;
  }
  return StoreObject(header, copyScratch_) ? kCacheOk : kCacheFailed;
}

std::span<const uint8_t> QxBitmapCache::LocateForHash(uint16_t handle) {
  const LocatedObject object = LocateObject(handle);
  if (!object) return {};
  return {object.data, object.length};
}

// Bits are taken lowest first, starting at purgeCursor_: with the cursor at 10 and three bits 101,
// handles 10 and 12 are kept and 11 is dropped. The released callback runs for kept and dropped
// handles alike, while the handle is still bound.
uint32_t QxBitmapCache::PurgeMemoryCache(uint32_t bitCount, std::span<const uint8_t> bits,
                                         const ReleasedHandle& released) {
  if (!IsConfigured()) return kCacheFailed;
  if ((uint64_t{bitCount} + 7) / 8 > bits.size()) return kCacheFailed;
  uint32_t last = 0;
  for (uint32_t i = 0; i < bitCount; ++i) {
    const uint16_t handle = uint16_t((purgeCursor_ + i) & handleMask_);
    if (!IsBound(handle)) {
      DVQ_TRACE(DVQ_ERROR, "PurgeMemoryCache: handle %u is not bound", handle);
      return kCacheFailed;
    }
    if (released) released(handle);
    const bool keep = (bits[i / 8] >> (i % 8)) & 1;
    if (keep) {
      // The copy needs a free handle of its own, since the old one is unbound only further down.
      const uint32_t status = CopyObjectToFront(handle);
      if (status != kCacheOk) return status;
      MoveHashHandle(handle);
    } else {
      RemoveHashHandle(handle);
    }
    // Comes after the copying and hashing above, because both look the object up through this
    // handle.
    Unbind(handle);
    last = handle;
  }
  // May end one past the last handle: 4095 gives 4096, which the mask turns into 0 in the next
  // purge.
  if (bitCount > 0) purgeCursor_ = last + 1;
  return kCacheOk;
}

void QxBitmapCache::MoveHashHandle(uint16_t oldHandle) {
  if (!disambiguation_) return;
  const uint16_t newHandle = NewestHandle();
  disambiguation_->Move(HashHandleOf(LocateForHash(newHandle)), oldHandle, newHandle);
}

void QxBitmapCache::RemoveHashHandle(uint16_t handle) {
  if (!disambiguation_) return;
  // An object whose bytes were overwritten hashes differently; its entry is then not found and stays.
  disambiguation_->Remove(HashHandleOf(LocateForHash(handle)), handle);
}

// Hashes the newest object's bytes as they stand, so an object built up with ExtendObject must be
// complete before this call.
void QxBitmapCache::AssignHashHandle() {
  if (!disambiguation_ || objectCount_ == 0) return;
  const uint16_t handle = NewestHandle();
  const LocatedObject object = LocateObject(handle);
  if (!object) {
    DVQ_TRACE(DVQ_ERROR, "AssignHashHandle: object %u not found", handle);
    return;
  }
  disambiguation_->Add(HashHandleOf({object.data, object.length}), handle);
}

uint32_t QxBitmapCache::DisambiguateCacheHandle(uint16_t hashHandle, bool mayReadBits) {
  return disambiguation_ ? disambiguation_->Disambiguate(hashHandle, mayReadBits) : kNoHandle;
}

uint32_t QxBitmapCache::StoreDisambiguationData(uint32_t bitCount, std::span<const uint8_t> bytes) {
  if (!disambiguation_) return kCacheFailed;
  // Computed in 64 bits so that adding 7 cannot wrap; 12 bits need 2 bytes.
  const uint64_t length = (uint64_t{bitCount} + 7) / 8;
  if (length == 0 || length > kDisambiguationStreamBytes || length > bytes.size()) {
    return kCacheRejected;
  }
  disambiguation_->StoreStream(bitCount, bytes.first(size_t(length)));
  return kCacheOk;
}

}  // namespace ovn::gfx::cache
