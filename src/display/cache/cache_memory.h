#pragma once
// Where all of the cache's memory comes from: its storage, temporary chunks, handle array, valid bits and
// disambiguation block are taken from the session's allocator (the engine's memory, through the platform layer, in
// the driver; the heap in tests). Blocks go back to the allocator that gave them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace ovn::gfx::cache {

class CacheAllocator {
 public:
  virtual void* Allocate(size_t bytes) = 0;  // null when the memory cannot be had
  virtual void* AllocateZeroed(size_t bytes) {
    void* block = Allocate(bytes);
    if (block) std::memset(block, 0, bytes);
    return block;
  }
  virtual void Free(void* block) = 0;

 protected:
  ~CacheAllocator() = default;
};

// The process heap.
CacheAllocator& HeapAllocator();

// One block of the allocator, given back when the owner goes; the protocol also builds packets in such blocks.
class CacheBlock {
 public:
  enum Fill { kUninitialised, kZeroed };
  CacheBlock() = default;
  CacheBlock(CacheAllocator& allocator, size_t bytes, Fill fill = kUninitialised);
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

// count zero-filled Ts in one block of the allocator.
template <typename T>
class CacheArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  // False, holding nothing, when the memory cannot be had.
  bool Allocate(CacheAllocator& allocator, size_t count) {
    Reset();
    if (count == 0 || count > SIZE_MAX / sizeof(T)) return false;
    block_ = CacheBlock(allocator, count * sizeof(T), CacheBlock::kZeroed);
    count_ = block_ ? count : 0;
    return count_ != 0;
  }
  void Reset() {
    block_.Reset();
    count_ = 0;
  }
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  T& operator[](size_t i) const { return reinterpret_cast<T*>(block_.data())[i]; }

 private:
  CacheBlock block_;
  size_t count_ = 0;
};

// One object made in a zero-filled block of the allocator, destroyed and given back when the owner goes.
template <typename T>
class CacheObject {
 public:
  CacheObject() = default;
  ~CacheObject() { Reset(); }
  CacheObject(const CacheObject&) = delete;
  CacheObject& operator=(const CacheObject&) = delete;

  // False, holding nothing, when the memory cannot be had.
  bool Make(CacheAllocator& allocator) {
    Reset();
    block_ = CacheBlock(allocator, sizeof(T), CacheBlock::kZeroed);
    if (!block_) return false;
    object_ = new (block_.data()) T();
    return true;
  }
  void Reset() {
    if (object_) object_->~T();
    object_ = nullptr;
    block_.Reset();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  CacheBlock block_;
  T* object_ = nullptr;
};

}  // namespace ovn::gfx::cache
