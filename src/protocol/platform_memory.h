#pragma once
// The engine's memory as protocol code takes it: through the session's platform layer (its allocate,
// allocate-zeroed and free entries), so that the engine's allocator sees every block. The bitmap cache's storage and
// tables come from it, and so do the packets that are built in place before they are sent. Without a usable layer
// there is none.

#include <cstddef>

#include "display/cache/cache_memory.h"

struct QxSessionContext;

// The platform layer that the session holds when memory is asked for or given back is the one used: the protocol
// teardown gives the cache's memory back before it frees the layer.
class SessionEngineMemory final : public ovn::gfx::cache::CacheAllocator {
 public:
  explicit SessionEngineMemory(const QxSessionContext& session) : session_(session) {}
  void* Allocate(size_t bytes) override;
  void* AllocateZeroed(size_t bytes) override;
  void Free(void* block) override;

 private:
  const QxSessionContext& session_;
};
