#include "resource_storage.h"

#include <cstring>
#include <map>

namespace d3d {

namespace {

// Legacy handles are process-wide values of their own, far above the handle table's.
constexpr uintptr_t kFirstLegacyHandle = 0x40000000;
constexpr uintptr_t kLegacyHandleStep = 4;

struct LegacyHandles {
  std::mutex mutex;
  uintptr_t next = kFirstLegacyHandle;
  std::map<uintptr_t, std::weak_ptr<ResourceStorage>> storages;
};

LegacyHandles& Legacy() {
  static LegacyHandles* handles = new LegacyHandles;  // lives until exit, as the handles do
  return *handles;
}

}  // namespace

void CopyPixels(const PixelView& destination, uint32_t x, uint32_t y, const PixelView& source, uint32_t left,
                uint32_t top, uint32_t width, uint32_t height) {
  std::unique_lock<std::mutex> first(destination.storage->mutex, std::defer_lock);
  std::unique_lock<std::mutex> second(source.storage->mutex, std::defer_lock);
  if (destination.storage == source.storage) {
    first.lock();
  } else {
    std::lock(first, second);
  }
  const size_t rowBytes = size_t{width} * kBytesPerPixel;
  for (uint32_t row = 0; row < height; ++row) {
    uint8_t* const to = destination.storage->bytes.data() + destination.offset +
                        uint64_t{y + row} * destination.rowPitch + uint64_t{x} * kBytesPerPixel;
    const uint8_t* const from = source.storage->bytes.data() + source.offset + uint64_t{top + row} * source.rowPitch +
                                uint64_t{left} * kBytesPerPixel;
    std::memmove(to, from, rowBytes);
  }
}

HANDLE ShareStorage(std::shared_ptr<ResourceStorage> storage) {
  auto object = std::make_shared<SharedObject>();
  object->storage = std::move(storage);
  return win32::InsertObjectHandle(std::move(object));
}

HANDLE ShareFence(std::shared_ptr<FenceState> fence) {
  auto object = std::make_shared<SharedObject>();
  object->fence = std::move(fence);
  return win32::InsertObjectHandle(std::move(object));
}

std::shared_ptr<SharedObject> LookupShared(HANDLE handle) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value >= kFirstLegacyHandle) {
    LegacyHandles& legacy = Legacy();
    const std::lock_guard lock(legacy.mutex);
    const auto found = legacy.storages.find(value);
    if (found == legacy.storages.end()) return nullptr;
    auto object = std::make_shared<SharedObject>();
    object->storage = found->second.lock();
    return object->storage ? object : nullptr;
  }
  return std::dynamic_pointer_cast<SharedObject>(win32::LookupObjectHandle(handle));
}

HANDLE LegacyHandle(const std::shared_ptr<ResourceStorage>& storage) {
  LegacyHandles& legacy = Legacy();
  const std::lock_guard lock(legacy.mutex);
  if (storage->legacyHandle == 0) {
    storage->legacyHandle = legacy.next;
    legacy.next += kLegacyHandleStep;
    legacy.storages[storage->legacyHandle] = storage;
  }
  return reinterpret_cast<HANDLE>(storage->legacyHandle);
}

}  // namespace d3d
