/*
 * Serves requests and releases through the entries of the session's platform layer, looked up on
 * each call, so a missing entry gives null on allocation and does nothing on release.
 */
#include "protocol/platform_memory.h"

#include <cstdint>

#include "protocol/platform_layer.h"
#include "protocol/session_context.h"

namespace {

// The entries take 32-bit sizes: a larger request is one that the engine cannot answer.
void* AllocateThrough(const PlatformLayerInterface* platform, size_t size, bool zeroed) {
  // Without the upper check the cast below would cut the size: a request for 0x100000010 bytes
  // would get 16.
  if (size == 0 || size > UINT32_MAX) return nullptr;
  const auto allocate = zeroed ? PlatformEntry(platform, &PlatformLayerInterface::allocateZeroed)
                               : PlatformEntry(platform, &PlatformLayerInterface::allocate);
  return allocate ? allocate(static_cast<uint32_t>(size)) : nullptr;
}

}  // namespace

void* SessionEngineMemory::Allocate(size_t bytes) {
  return AllocateThrough(session_.platform, bytes, false);
}

void* SessionEngineMemory::AllocateZeroed(size_t bytes) {
  return AllocateThrough(session_.platform, bytes, true);
}

void SessionEngineMemory::Free(void* block) {
  const auto release = PlatformEntry(session_.platform, &PlatformLayerInterface::free);
  if (block && release) release(block);
}
