/*
 * Keeps the ring's bytes either in one block or in equal power-of-two chunks, a choice Allocate
 * makes once from the sizes. Access, Write and Read turn a position into memory through ByteAt,
 * clipping at the end of a single block and wrapping across chunks. TemporaryCopy gathers an
 * object into one piece with Read, in nodes that NewNode carves from the temporary chunks. Write
 * forgets these copies for lookup, while ResetTemporary also lets their memory be used again.
 */
#include "display/cache/cache_storage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ovn::gfx::cache {
namespace {

// The sizes are 32-bit shifts of 1, and a shift by 32 would be undefined.
constexpr uint32_t kMaxPower = 31;

}  // namespace

bool CacheStorage::Allocate(CacheAllocator& allocator, uint32_t cachePower, uint32_t maxObjectSize,
                            uint32_t chunkPower) {
  Free();
  if (cachePower > kMaxPower || chunkPower > kMaxPower) return false;
  allocator_ = &allocator;
  cacheSize_ = 1u << cachePower;
  maxObjectSize_ = maxObjectSize;
  const uint64_t blockSize = uint64_t{cacheSize_} + maxObjectSize + kBlockSlack;
  // The sum is 64-bit because ring, largest object and slack together can pass 32 bits. With
  // cachePower 20, maxObjectSize 65536 and chunkPower 20 the block would need 1114212 bytes, more
  // than 1048576, so the storage is chunked.
  chunked_ = blockSize > (uint64_t{1} << chunkPower);
  try {
    if (!chunked_) {
      chunkPower_ = chunkPower;
      chunkSize_ = 1u << chunkPower;
      if (blockSize > SIZE_MAX) return false;
      CacheBlock block(allocator, size_t(blockSize));
      if (!block) return false;
      // Handles may name positions that no object reached yet; they read zeros, never old memory.
      std::memset(block.data(), 0, block.size());
      chunks_.push_back(std::move(block));
      return true;
    }
    // A chunk is never larger than the ring.
    chunkPower_ = std::min(chunkPower, cachePower);
    chunkSize_ = 1u << chunkPower_;
    // Both sizes are powers of two, so the count is one too, which ByteAt's mask relies on.
    const uint32_t count = cacheSize_ >> chunkPower_;
    if (count > kMaxChunks) return false;
    for (uint32_t i = 0; i < count; ++i) {
      CacheBlock chunk(allocator, chunkSize_);
      if (!chunk) return false;
      std::memset(chunk.data(), 0, chunk.size());
      chunks_.push_back(std::move(chunk));
    }
    CacheBlock temporary(allocator, chunkSize_);
    if (!temporary) return false;
    tempChunks_.push_back(std::move(temporary));
  } catch (...) {
    return false;
  }
  return true;
}

void CacheStorage::Free() {
  chunks_.clear();
  tempChunks_.clear();
  tempCurrent_ = 0;
  tempUsed_ = 0;
  // The list nodes live inside the temporary chunks just released, so the heads must not outlive
  // them.
  tempLists_.fill(nullptr);
  chunked_ = false;
  cacheSize_ = 0;
  maxObjectSize_ = 0;
  chunkSize_ = 0;
  chunkPower_ = 0;
}

uint8_t* CacheStorage::ByteAt(uint32_t position) const {
  if (!chunked_) return chunks_[0].data() + position;
  // Masking the chunk number wraps the ring, so a running position needs no masking first. With
  // four chunks of 2^18 bytes, position 2^20 + 5 gives chunk number 4, masked to 0, and offset 5.
  const uint32_t chunk = (position >> chunkPower_) & (uint32_t(chunks_.size()) - 1);
  return chunks_[chunk].data() + (position & (chunkSize_ - 1));
}

uint32_t CacheStorage::BlockBytesFrom(uint32_t position) const {
  // The slack is left out, so clipped copies stop before it. A ring of 1024 with a largest object
  // of 256 leaves 280 bytes from position 1000.
  const uint64_t end = uint64_t{cacheSize_} + maxObjectSize_;
  return position >= end ? 0 : uint32_t(end - position);
}

CacheSpan CacheStorage::Access(uint32_t length, uint32_t position) const {
  CacheSpan span;
  if (chunks_.empty()) return span;
  if (!chunked_) {
    span.first = ByteAt(position);
    span.firstLength = std::min(length, BlockBytesFrom(position));
    return span;
  }
  const uint32_t offset = position & (chunkSize_ - 1);
  span.first = ByteAt(position);
  span.firstLength = std::min(length, chunkSize_ - offset);
  // The second part covers at most one chunk, so the two lengths can add up to less than the
  // length asked for when it spans more than two chunks.
  if (span.firstLength < length) {
    span.second = ByteAt(position + span.firstLength);
    span.secondLength = std::min(length - span.firstLength, chunkSize_);
  }
  return span;
}

uint32_t CacheStorage::Write(const uint8_t* source, uint32_t length, uint32_t position) {
  if (!source || chunks_.empty()) return 0;
  if (!chunked_) {
    const uint32_t n = std::min(length, BlockBytesFrom(position));
    std::memmove(ByteAt(position), source, n);
    return n;
  }
  // The copies made so far may hold bytes that this write replaces: later lookups copy afresh. The copies stay where
  // they are, valid until ResetTemporary, for whoever still reads them.
  tempLists_.fill(nullptr);
  // Clipping to the ring keeps a long write from running over its own beginning.
  const uint32_t n = std::min(length, cacheSize_);
  for (uint32_t done = 0; done < n;) {
    const uint32_t at = position + done;
    // Each piece ends at a chunk boundary. With 64-byte chunks, 100 bytes at position 60 go as 4,
    // 64 and 32.
    const uint32_t piece = std::min(n - done, chunkSize_ - (at & (chunkSize_ - 1)));
    std::memmove(ByteAt(at), source + done, piece);
    done += piece;
  }
  return n;
}

uint32_t CacheStorage::Read(uint8_t* destination, uint32_t length, uint32_t position) const {
  if (!destination || chunks_.empty()) return 0;
  if (!chunked_) {
    const uint32_t n = std::min(length, BlockBytesFrom(position));
    std::memmove(destination, ByteAt(position), n);
    return n;
  }
  const uint32_t n = std::min(length, cacheSize_);
  for (uint32_t done = 0; done < n;) {
    const uint32_t at = position + done;
    const uint32_t piece = std::min(n - done, chunkSize_ - (at & (chunkSize_ - 1)));
    std::memmove(destination + done, ByteAt(at), piece);
    done += piece;
  }
  return n;
}

uint8_t* CacheStorage::NewNode(uint32_t nodeSize) {
  if (tempChunks_.empty()) return nullptr;
  // The comparison is strict, so a node never fills a chunk to its last byte; this is why a chunk
  // made to measure below gets one byte more than its node.
  const auto fits = [&](const CacheBlock& chunk) { return tempUsed_ + nodeSize < chunk.size(); };
  if (!fits(tempChunks_[tempCurrent_])) {
    ++tempCurrent_;
    tempUsed_ = 0;
    if (tempCurrent_ == tempChunks_.size() || !fits(tempChunks_[tempCurrent_])) {
      // An object larger than a chunk gets a temporary chunk of its own size.
      if (tempChunks_.size() >= kMaxTempChunks) return nullptr;
      CacheBlock chunk(*allocator_, std::max<size_t>(chunkSize_, size_t{nodeSize} + 1));
      if (!chunk) return nullptr;
      // Inserting moves only the owners, not the bytes, so copies already handed out stay valid.
      // Later chunks shift up by one and remain available.
      tempChunks_.insert(tempChunks_.begin() + tempCurrent_, std::move(chunk));
    }
  }
  uint8_t* node = tempChunks_[tempCurrent_].data() + tempUsed_;
  tempUsed_ += nodeSize;
  return node;
}

uint8_t* CacheStorage::TemporaryCopy(uint16_t handle, uint32_t length, uint32_t position) {
  TempNode*& list = tempLists_[handle % kTempLists];
  // A copy serves again only at the length it was made for: an object that grew since is copied afresh.
  for (TempNode* node = list; node; node = node->next) {
    if (node->handle == handle && node->length == length) return reinterpret_cast<uint8_t*>(node) + kNodeHeader;
  }
  // The data is rounded up to the node's alignment, not only to 4, so that the node after it is aligned too.
  constexpr uint64_t kAlign = alignof(TempNode);
  const uint64_t nodeSize = uint64_t{kNodeHeader} + ((uint64_t{length} + kAlign - 1) & ~(kAlign - 1));
  if (nodeSize >= UINT32_MAX) return nullptr;
  uint8_t* memory;
  try {
    memory = NewNode(uint32_t(nodeSize));
  } catch (...) {
    return nullptr;
  }
  if (!memory) return nullptr;
  // The new node becomes the head of its handle's list, linking to the former head.
  auto* node = new (memory) TempNode{list, handle, length};
  list = node;
  uint8_t* data = memory + kNodeHeader;
  Read(data, length, position);
  return data;
}

void CacheStorage::ResetTemporary() {
  // The chunks themselves are kept, so the next copies refill them from the first one without
  // allocating.
  tempLists_.fill(nullptr);
  tempCurrent_ = 0;
  tempUsed_ = 0;
}

}  // namespace ovn::gfx::cache
