#pragma once
// The bytes of one resource, shared by every interface that names it (a Direct3D 11 texture and the Direct3D 12
// resources opened from its handle). Textures are four bytes a pixel, rows of width x 4 bytes; buffers are a row of
// bytes. The mutex guards the bytes while the GPU copies.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "win32/kernel_objects.h"
#include "win32/types.h"

namespace d3d {

inline constexpr uint32_t kBytesPerPixel = 4;

class FenceState;

struct ResourceStorage {
  bool buffer = false;
  uint32_t width = 0;   // pixels, or bytes of a buffer
  uint32_t height = 0;  // 1 for a buffer
  UINT format = 0;      // DXGI_FORMAT
  UINT heapType = 0;    // D3D12_HEAP_TYPE; default for Direct3D 11 textures
  UINT heapFlags = 0;
  UINT miscFlags = 0;  // of a Direct3D 11 texture
  std::mutex mutex;
  std::vector<uint8_t> bytes;
  uintptr_t legacyHandle = 0;  // made on first request, never closed

  uint32_t RowPitch() const { return buffer ? width : width * kBytesPerPixel; }
};

// A rectangle of pixels within a resource's bytes: a texture's subresource or a buffer's placed footprint.
struct PixelView {
  std::shared_ptr<ResourceStorage> storage;
  uint64_t offset = 0;
  uint32_t rowPitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Copies width x height pixels between views, locking both (once when they are one).
void CopyPixels(const PixelView& destination, uint32_t x, uint32_t y, const PixelView& source, uint32_t left,
                uint32_t top, uint32_t width, uint32_t height);

// What a shared NT handle names: a resource or a fence.
struct SharedObject : win32::KernelObject {
  std::shared_ptr<ResourceStorage> storage;
  std::shared_ptr<FenceState> fence;
};

HANDLE ShareStorage(std::shared_ptr<ResourceStorage> storage);
HANDLE ShareFence(std::shared_ptr<FenceState> fence);
// The storage or fence behind an open NT handle or a legacy handle; empty when there is none.
std::shared_ptr<SharedObject> LookupShared(HANDLE handle);
// The legacy handle of a storage, made once.
HANDLE LegacyHandle(const std::shared_ptr<ResourceStorage>& storage);

}  // namespace d3d
