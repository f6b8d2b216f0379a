#pragma once
// Memory that protocol code takes from the engine through the session's platform layer (its allocate,
// allocate-zeroed and free entries), so that the engine's allocator sees every block: the bitmap cache's storage and
// tables, and the packets that are built in place before they are sent. Without a usable layer there is none.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "display/cache/cache_memory.h"

struct PlatformLayerInterface;
struct QxSessionContext;

// One block of the engine's memory, given back through the free entry of the layer that gave it when the owner goes.
class PlatformBlock {
 public:
  enum Fill { kUninitialised, kZeroed };
  PlatformBlock() = default;
  PlatformBlock(const PlatformLayerInterface* platform, size_t size, Fill fill = kUninitialised);
  ~PlatformBlock() { Reset(); }
  PlatformBlock(PlatformBlock&& other) noexcept { *this = std::move(other); }
  PlatformBlock& operator=(PlatformBlock&& other) noexcept;
  PlatformBlock(const PlatformBlock&) = delete;
  PlatformBlock& operator=(const PlatformBlock&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  std::span<uint8_t> Bytes() const { return {data_, size_}; }
  // Gives the bytes back to the engine, which may then reuse them.
  void Reset();

 private:
  const PlatformLayerInterface* platform_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The bitmap cache's allocator in a session: the platform layer that the session holds when memory is asked for or
// given back. The protocol teardown frees the cache before it frees the layer.
class SessionCacheMemory final : public ovn::gfx::cache::CacheAllocator {
 public:
  explicit SessionCacheMemory(const QxSessionContext& session) : session_(session) {}
  void* Allocate(size_t bytes) override;
  void* AllocateZeroed(size_t bytes) override;
  void Free(void* block) override;

 private:
  const QxSessionContext& session_;
};
