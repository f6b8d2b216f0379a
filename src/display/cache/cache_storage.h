#pragma once
// The cache's object storage: a ring of cacheSize bytes addressed by a running 32-bit position. Either one block with
// room past the end of the ring, so that every object is contiguous, or chunks of 2^chunkPower bytes, where an object
// may straddle a chunk end and is then copied into temporary memory to be handed out in one piece.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "display/cache/cache_memory.h"

namespace ovn::gfx::cache {

// The bytes at a position, as one or two contiguous parts.
struct CacheSpan {
  uint32_t firstLength = 0;
  uint8_t* first = nullptr;
  uint32_t secondLength = 0;
  uint8_t* second = nullptr;
};

inline constexpr uint32_t kMaxChunks = 256;
inline constexpr uint32_t kMaxTempChunks = 257;
// Room behind a single block beyond the ring and its largest object.
inline constexpr uint32_t kBlockSlack = 100;

class CacheStorage {
 public:
  // Allocates the storage for the geometry; false when the memory cannot be had or the ring would need more chunks
  // than the storage keeps.
  bool Allocate(CacheAllocator& allocator, uint32_t cachePower, uint32_t maxObjectSize, uint32_t chunkPower);
  void Free();

  bool Chunked() const { return chunked_; }
  uint32_t CacheSize() const { return cacheSize_; }
  uint32_t CacheMask() const { return cacheSize_ - 1; }
  uint32_t ChunkSize() const { return chunkSize_; }

  CacheSpan Access(uint32_t length, uint32_t position) const;
  // Copies into or out of the ring at a position. One block: clipped at the end of the storage. Chunks: the ring
  // wraps. Both answer the bytes moved.
  uint32_t Write(const uint8_t* source, uint32_t length, uint32_t position);
  uint32_t Read(uint8_t* destination, uint32_t length, uint32_t position) const;
  // The byte at a position (the ring wraps in chunks; a single block is addressed as it stands).
  uint8_t* ByteAt(uint32_t position) const;
  // Bytes of the single block from a (masked) position to its end.
  uint32_t BlockBytesFrom(uint32_t position) const;

  // Temporary copies of straddling objects, valid until ResetTemporary. A copy serves again until the next write.
  uint8_t* TemporaryCopy(uint16_t handle, uint32_t length, uint32_t position);
  void ResetTemporary();
  uint32_t TempChunkCount() const { return static_cast<uint32_t>(tempChunks_.size()); }

 private:
  struct TempNode {
    TempNode* next;
    uint16_t handle;
    uint32_t length;
  };
  static constexpr uint32_t kNodeHeader = 16;
  static_assert(sizeof(TempNode) <= kNodeHeader && kNodeHeader % alignof(TempNode) == 0);
  static constexpr uint32_t kTempLists = 32;

  uint8_t* NewNode(uint32_t nodeSize);

  CacheAllocator* allocator_ = nullptr;
  bool chunked_ = false;
  uint32_t cacheSize_ = 0;
  uint32_t maxObjectSize_ = 0;
  uint32_t chunkPower_ = 0;
  uint32_t chunkSize_ = 0;
  std::vector<CacheBlock> chunks_;  // the single block in slot 0 when not chunked
  std::vector<CacheBlock> tempChunks_;
  uint32_t tempCurrent_ = 0;
  uint32_t tempUsed_ = 0;
  std::array<TempNode*, kTempLists> tempLists_{};
};

}  // namespace ovn::gfx::cache
