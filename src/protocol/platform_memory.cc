#include "protocol/platform_memory.h"

#include <utility>

#include "protocol/platform_layer.h"
#include "protocol/session_context.h"

namespace {

// The entries take 32-bit sizes: a larger request is one that the engine cannot answer.
void* AllocateThrough(const PlatformLayerInterface* platform, size_t size, bool zeroed) {
  if (size == 0 || size > UINT32_MAX) return nullptr;
  const auto allocate = zeroed ? PlatformEntry(platform, &PlatformLayerInterface::allocateZeroed)
                               : PlatformEntry(platform, &PlatformLayerInterface::allocate);
  return allocate ? allocate(static_cast<uint32_t>(size)) : nullptr;
}

void FreeThrough(const PlatformLayerInterface* platform, void* block) {
  if (!block) return;
  if (const auto release = PlatformEntry(platform, &PlatformLayerInterface::free)) release(block);
}

}  // namespace

PlatformBlock::PlatformBlock(const PlatformLayerInterface* platform, size_t size, Fill fill)
    : platform_(platform), data_(static_cast<uint8_t*>(AllocateThrough(platform, size, fill == kZeroed))) {
  size_ = data_ ? size : 0;
}

PlatformBlock& PlatformBlock::operator=(PlatformBlock&& other) noexcept {
  if (this != &other) {
    Reset();
    platform_ = std::exchange(other.platform_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void PlatformBlock::Reset() {
  FreeThrough(platform_, data_);
  data_ = nullptr;
  size_ = 0;
}

void* SessionCacheMemory::Allocate(size_t bytes) {
  return AllocateThrough(session_.platform, bytes, false);
}

void* SessionCacheMemory::AllocateZeroed(size_t bytes) {
  return AllocateThrough(session_.platform, bytes, true);
}

void SessionCacheMemory::Free(void* block) {
  FreeThrough(session_.platform, block);
}
