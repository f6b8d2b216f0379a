#pragma once
// Where the cache's storage comes from: the session's allocator (the engine's memory in the driver, the heap in
// tests). Blocks go back to the allocator that gave them.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ovn::gfx::cache {

class CacheAllocator {
 public:
  virtual void* Allocate(size_t bytes) = 0;  // null when the memory cannot be had
  virtual void Free(void* block) = 0;

 protected:
  ~CacheAllocator() = default;
};

// The process heap.
CacheAllocator& HeapAllocator();

// One block of the allocator, given back when the owner goes.
class CacheBlock {
 public:
  CacheBlock() = default;
  CacheBlock(CacheAllocator& allocator, size_t bytes);
  ~CacheBlock() { Reset(); }
  CacheBlock(CacheBlock&& other) noexcept { *this = std::move(other); }
  CacheBlock& operator=(CacheBlock&& other) noexcept;
  CacheBlock(const CacheBlock&) = delete;
  CacheBlock& operator=(const CacheBlock&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  void Reset();

 private:
  CacheAllocator* allocator_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace ovn::gfx::cache
