#pragma once
// What the copy engine knows of the states of Direct3D 12 resources, one collection per kind of queue, shared by
// every queue and engine of that kind on one device; and the owner of a shared handle. Collections neither keep
// resources alive nor lock: their users run on one thread.

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "d3d12.h"
#include "win32/handles.h"

namespace CopyEngine {

// Subresource index to tracked state, for each resource.
using SharedResourcesStateCollection = std::unordered_map<ID3D12Resource*, std::vector<D3D12_RESOURCE_STATES>>;

// How many subresources a resource has, and so how many states a collection holds for it: a buffer has one, a 2-D
// texture one for each mip level of each array slice (the formats copied here have one plane).
inline UINT SubresourceCount(ID3D12Resource* resource) {
  const D3D12_RESOURCE_DESC description = resource->GetDesc();
  if (description.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) return 1;
  return std::max<UINT>(description.MipLevels, 1) * std::max<UINT>(description.DepthOrArraySize, 1);
}

struct TransitionRequest {
  ID3D12Resource* resource = nullptr;
  D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
  UINT subresource = 0;
};

// A handle by which another device opens a resource. An NT handle is owned and closed; a legacy shared handle is
// not the record's to close.
class SharedHandle {
 public:
  SharedHandle() = default;
  SharedHandle(bool owns, HANDLE handle) : owns_(owns), handle_(handle) {}
  SharedHandle(SharedHandle&& other) noexcept
      : owns_(std::exchange(other.owns_, false)), handle_(std::exchange(other.handle_, nullptr)) {}
  SharedHandle& operator=(SharedHandle&& other) noexcept {
    if (this != &other) {
      Close();
      owns_ = std::exchange(other.owns_, false);
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  SharedHandle(const SharedHandle&) = delete;
  SharedHandle& operator=(const SharedHandle&) = delete;
  ~SharedHandle() { Close(); }

  void Close() {
    if (owns_ && handle_) CloseHandle(handle_);
    owns_ = false;
    handle_ = nullptr;
  }
  bool owns() const { return owns_; }
  HANDLE handle() const { return handle_; }

 private:
  bool owns_ = false;
  HANDLE handle_ = nullptr;
};

}  // namespace CopyEngine
