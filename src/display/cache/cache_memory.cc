/*
 * Implements the default heap allocator and the owning block through which memory is taken and
 * given back. A block remembers its allocator, so memory returns to where it came from.
 */
#include "display/cache/cache_memory.h"

#include <cstdlib>
#include <utility>

namespace ovn::gfx::cache {
namespace {

class Heap final : public CacheAllocator {
 public:
  void* Allocate(size_t bytes) override { return std::malloc(bytes); }
  void* AllocateZeroed(size_t bytes) override { return std::calloc(1, bytes); }
  void Free(void* block) override { std::free(block); }
};

}  // namespace

CacheAllocator& HeapAllocator() {
  static Heap heap;
  return heap;
}

// A failed allocation records size 0, so size never claims bytes that are not there.
CacheBlock::CacheBlock(CacheAllocator& allocator, size_t bytes, Fill fill)
    : allocator_(&allocator),
      data_(static_cast<uint8_t*>(fill == kZeroed ? allocator.AllocateZeroed(bytes) : allocator.Allocate(bytes))),
      size_(data_ ? bytes : 0) {}

CacheBlock& CacheBlock::operator=(CacheBlock&& other) noexcept {
  if (this != &other) {
    // The block already held goes back to its own allocator before the pointers are overwritten,
    // or it would leak.
    Reset();
    allocator_ = std::exchange(other.allocator_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void CacheBlock::Reset() {
  if (data_) allocator_->Free(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace ovn::gfx::cache
