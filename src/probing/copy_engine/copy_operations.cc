// The copies of the copy engine: the Direct3D 12 core that every form shares, the Direct3D 11 way, and the map of
// what was copied.
#include <algorithm>

#include "probing/copy_engine/d3d12_copy_engine.h"
#include "trace/trace.h"

namespace CopyEngine {

namespace {

constexpr uint64_t kRowAlignment = 256;
constexpr uint64_t kBytesPerPixel = 4;

struct Extent {
  int64_t width = 0;
  int64_t height = 0;
};

struct Region {
  RECT source;
  UINT x, y;  // where it goes
};

template <typename Box>
Box RectToBox(const RECT& rect) {
  return Box{static_cast<UINT>(rect.left),  static_cast<UINT>(rect.top),    0,
             static_cast<UINT>(rect.right), static_cast<UINT>(rect.bottom), 1};
}

// The part of a rectangle that lies inside the source and, moved to its point, inside the destination; nothing when
// that part is empty. (-1, -1) as the point keeps the rectangle where it is.
std::optional<Region> ClipToBoth(const RectWithOffset& rect, Extent source, Extent destination) {
  const bool samePosition = rect.x == kSamePosition && rect.y == kSamePosition;
  const int64_t dx = samePosition ? 0 : int64_t{rect.x} - rect.left;
  const int64_t dy = samePosition ? 0 : int64_t{rect.y} - rect.top;
  const int64_t left = std::max<int64_t>({rect.left, 0, -dx});
  const int64_t top = std::max<int64_t>({rect.top, 0, -dy});
  const int64_t right = std::min<int64_t>({rect.right, source.width, destination.width - dx});
  const int64_t bottom = std::min<int64_t>({rect.bottom, source.height, destination.height - dy});
  if (left >= right || top >= bottom) return std::nullopt;
  return Region{{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)},
                static_cast<UINT>(left + dx),
                static_cast<UINT>(top + dy)};
}

std::vector<RectWithOffset> WithPoint(const RECT* rects, UINT count, LONG x, LONG y) {
  std::vector<RectWithOffset> list;
  list.reserve(count);
  for (UINT i = 0; i < count; ++i) list.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom, x, y});
  return list;
}

Extent ExtentOf(ID3D12Resource* resource) {
  const D3D12_RESOURCE_DESC description = resource->GetDesc();
  return {static_cast<int64_t>(description.Width), static_cast<int64_t>(description.Height)};
}

bool LostDevice(HRESULT result) {
  return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET;
}

}  // namespace

bool D3D12CopyEngine::ResolveCopyRects(const RECT*& rects, UINT& count) {
  if (rects && count > 0) return true;
  if (!(flags_ & kFlagWholeTextureWhenNoRects)) return false;
  wholeTexture_ =
      RECT{0, 0, static_cast<LONG>(textureDescription_.Width), static_cast<LONG>(textureDescription_.Height)};
  rects = &wholeTexture_;
  count = 1;
  return true;
}

bool D3D12CopyEngine::WaitForD3D11Context() {
  return !d3d11Fence_ || d3d11Fence_->WaitExecutionCompletion();
}

HRESULT D3D12CopyEngine::CopyTextureRectsImpl(ID3D12Resource* destination, ID3D12Resource* source, const RECT* rects,
                                              UINT count, LONG x, LONG y, std::optional<QueueKind> kind,
                                              ExecuteMode mode, bool transition,
                                              const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint) {
  if (!rects) {
    TraceFailure("CopyTextureRectsImpl", name_, E_INVALIDARG);
    return E_INVALIDARG;
  }
  return CopyRegions(destination, source, WithPoint(rects, count, x, y), kind, mode, transition, footprint);
}

HRESULT D3D12CopyEngine::CopyTextureRectsImpl(ID3D12Resource* destination, ID3D12Resource* source,
                                              const std::vector<RectWithOffset>& rects, std::optional<QueueKind> kind,
                                              ExecuteMode mode, bool transition,
                                              const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint) {
  if (rects.empty()) {
    TraceFailure("CopyTextureRectsImpl", name_, E_INVALIDARG);
    return E_INVALIDARG;
  }
  return CopyRegions(destination, source, rects, kind, mode, transition, footprint);
}

HRESULT D3D12CopyEngine::CopyRegions(ID3D12Resource* destination, ID3D12Resource* source,
                                     const std::vector<RectWithOffset>& rects, std::optional<QueueKind> kind,
                                     ExecuteMode mode, bool transition,
                                     const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint) {
  constexpr const char* kOperation = "CopyTextureRectsImpl";
  if (!source || !destination) {
    TraceFailure(kOperation, name_, E_INVALIDARG);
    return E_INVALIDARG;
  }
  if (!queueManager_) return E_FAIL;
  D3D12_HEAP_PROPERTIES heap{};
  if (const HRESULT read = source->GetHeapProperties(&heap, nullptr); FAILED(read)) {
    TraceFailure(kOperation, name_, read);
    return read;
  }
  const auto bufferFootprint = [this](uint32_t rowPitch) {
    D3D12_TEXTURE_COPY_LOCATION location{};
    location.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    location.PlacedFootprint = {
        0, {textureDescription_.Format, textureDescription_.Width, textureDescription_.Height, 1, rowPitch}};
    return location;
  };
  D3D12_TEXTURE_COPY_LOCATION from{};
  Extent sourceExtent;
  if (heap.Type == D3D12_HEAP_TYPE_UPLOAD) {
    const uint64_t pitch = (textureDescription_.Width * kBytesPerPixel + kRowAlignment - 1) & ~(kRowAlignment - 1);
    from = bufferFootprint(static_cast<uint32_t>(pitch));
    if (footprint) from.PlacedFootprint = *footprint;
    sourceExtent = {from.PlacedFootprint.Footprint.Width, from.PlacedFootprint.Footprint.Height};
  } else {
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    from.SubresourceIndex = 0;
    sourceExtent = ExtentOf(source);
  }
  from.pResource = source;

  Direct3D12Queue& queue = queueManager_->GetCommandQueue(kind.value_or(GetQueueType()), true);
  if (!queue.Ready()) return E_FAIL;
  if (const HRESULT reset = queue.ResetCommandAllocatorAndList(); FAILED(reset)) return reset;
  if (transition) {
    const HRESULT moved = queue.TransitionState(
        {{destination, D3D12_RESOURCE_STATE_COPY_DEST, 0}, {source, D3D12_RESOURCE_STATE_COPY_SOURCE, 0}},
        ExecuteMode::RecordOnly);
    if (FAILED(moved)) {
      TraceFailure(kOperation, name_, moved);
      CopyEngineDebugLog("%s (%s) :: Direct3D12Queue::TransitionState failed with error 0x%x.", kOperation,
                         name_.c_str(), moved);
      return moved;
    }
  }
  D3D12_TEXTURE_COPY_LOCATION to{};
  Extent destinationExtent;
  if (destinationIsBuffer_ && destination == destination_.Get()) {
    to = bufferFootprint(rowPitch_);
    destinationExtent = {textureDescription_.Width, textureDescription_.Height};
  } else {
    to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    to.SubresourceIndex = 0;
    destinationExtent = ExtentOf(destination);
  }
  to.pResource = destination;
  for (const RectWithOffset& rect : rects) {
    const std::optional<Region> region = ClipToBoth(rect, sourceExtent, destinationExtent);
    if (!region) continue;
    const D3D12_BOX box = RectToBox<D3D12_BOX>(region->source);
    queue.CopyTextureRegion(to, region->x, region->y, 0, from, box, true);
  }
  return queue.ExecuteCommandLists(mode);
}

HRESULT D3D12CopyEngine::CopyTextureRects(ID3D12Resource* destination, ID3D12Resource* source, const RECT* rects,
                                          UINT count, LONG x, LONG y, std::optional<QueueKind> kind, ExecuteMode mode,
                                          bool transition, const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint,
                                          void** data, UINT* rowPitch) {
  if (!destination || !source) return E_INVALIDARG;
  if (!initialised_) return E_FAIL;
  if (!ResolveCopyRects(rects, count)) return E_INVALIDARG;
  if (data) Unmap();
  const HRESULT copied =
      CopyTextureRectsImpl(destination, source, rects, count, x, y, kind, mode, transition, footprint);
  if (FAILED(copied)) return copied;
  copiedIntoTexture_ = false;
  return data ? MapAfterCopy(data, rowPitch) : copied;
}

HRESULT D3D12CopyEngine::CopyTextureRects(ID3D12Resource* destination, ID3D12Resource* source,
                                          std::vector<RectWithOffset>& rects, std::optional<QueueKind> kind,
                                          ExecuteMode mode, bool transition,
                                          const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint, void** data,
                                          UINT* rowPitch) {
  if (!destination || !source) return E_INVALIDARG;
  if (!initialised_) return E_FAIL;
  if (rects.empty()) {
    if (!(flags_ & kFlagWholeTextureWhenNoRects)) return E_INVALIDARG;
    rects.push_back({0, 0, static_cast<LONG>(textureDescription_.Width), static_cast<LONG>(textureDescription_.Height),
                     kSamePosition, kSamePosition});
  }
  if (data) Unmap();
  const HRESULT copied = CopyTextureRectsImpl(destination, source, rects, kind, mode, transition, footprint);
  if (FAILED(copied)) return copied;
  copiedIntoTexture_ = false;
  return data ? MapAfterCopy(data, rowPitch) : copied;
}

HRESULT D3D12CopyEngine::CopyTextureRects(ID3D12Resource* destination, ID3D11Texture2D* source, D3D12CopyEngine* other,
                                          const RECT* rects, UINT count, LONG x, LONG y, void** data, UINT* rowPitch) {
  if ((!source && !other) || !destination) return E_INVALIDARG;
  if (!initialised_) return E_FAIL;
  if (!ResolveCopyRects(rects, count)) return E_INVALIDARG;
  if (data) Unmap();
  // The source's pixels must be on the GPU before the Direct3D 12 queue reads them. The engine's own texture
  // description stays: it lays out the engine's destination.
  if ((source || !other->destination_) && !WaitForD3D11Context()) return E_FAIL;
  SharedHandle handle;
  win32::ComPtr<ID3D12Resource> resource;
  GetD3D12ResourceSource(resource, source, other, handle);
  if (!resource) return E_FAIL;
  const HRESULT copied = CopyTextureRectsImpl(destination, resource.Get(), rects, count, x, y, std::nullopt,
                                              ExecuteMode::SubmitAndWait, false, nullptr);
  if (FAILED(copied)) return copied;
  copiedIntoTexture_ = false;
  return data ? MapAfterCopy(data, rowPitch) : copied;
}

HRESULT D3D12CopyEngine::CopyTextureRects(const std::string& name, ID3D11Device* device, ID3D11Texture2D* engineTexture,
                                          ID3D11Texture2D* source, D3D12CopyEngine* other, const RECT* rects,
                                          UINT count, uint32_t flags, void** data, UINT* rowPitch) {
  return CopyTextureRects(name, device, engineTexture, source, other, rects, count, kSamePosition, kSamePosition, flags,
                          data, rowPitch);
}

HRESULT D3D12CopyEngine::CopyTextureRects(const std::string& name, ID3D11Device* device, ID3D11Texture2D* engineTexture,
                                          ID3D11Texture2D* source, D3D12CopyEngine* other, const RECT* rects,
                                          UINT count, LONG x, LONG y, uint32_t flags, void** data, UINT* rowPitch) {
  constexpr const char* kOperation = "CopyTextureRects";
  if (!initialised_ && !Init(name, device, engineTexture, flags)) return E_FAIL;
  if (usingD3D12_ && !destination_) return E_FAIL;
  if (!ResolveCopyRects(rects, count)) return E_INVALIDARG;
  // A call with nothing to copy from is refused before either way is tried: it is no failure of Direct3D 12.
  const bool otherHasSource = other && (other->texture_ || (other->usingD3D12_ && other->destination_));
  if (!source && !otherHasSource) {
    TraceFailure(kOperation, name_, E_INVALIDARG);
    return E_INVALIDARG;
  }
  if (data && mapped_) Unmap();
  bool copied = false;
  HRESULT result = S_OK;
  if (usingD3D12_) {
    if (!WaitForD3D11Context()) return E_FAIL;
    SharedHandle handle;
    win32::ComPtr<ID3D12Resource> resource;
    GetD3D12ResourceSource(resource, source, other, handle);
    if (resource) {
      result = CopyTextureRectsImpl(destination_.Get(), resource.Get(), rects, count, x, y, std::nullopt,
                                    ExecuteMode::SubmitAndWait, false, nullptr);
      copied = SUCCEEDED(result);
    }
    if (!copied && !keepD3D12_) {
      TraceFailure(kOperation, name_, FAILED(result) ? result : E_FAIL);
      usingD3D12_ = false;
    }
  }
  if (!copied) {
    // A failed Direct3D 12 copy is repaired here; its failure is not the call's.
    result =
        CopyTheD3D11Way(engineTexture ? engineTexture : texture_.Get(),
                        source ? source : (other ? other->texture_.Get() : nullptr), WithPoint(rects, count, x, y));
    if (FAILED(result)) return result;
  }
  copiedIntoTexture_ = !copied;
  return data ? MapAfterCopy(data, rowPitch) : result;
}

HRESULT D3D12CopyEngine::CopyTheD3D11Way(ID3D11Texture2D* engineTexture, ID3D11Texture2D* source,
                                         const std::vector<RectWithOffset>& rects) {
  constexpr const char* kOperation = "CopyTextureRects";
  if (!source || !engineTexture || !context_) {
    TraceFailure(kOperation, name_, E_INVALIDARG);
    return E_INVALIDARG;
  }
  D3D11_TEXTURE2D_DESC sourceDescription{};
  source->GetDesc(&sourceDescription);
  D3D11_TEXTURE2D_DESC targetDescription{};
  engineTexture->GetDesc(&targetDescription);
  const Extent sourceExtent{sourceDescription.Width, sourceDescription.Height};
  const Extent targetExtent{targetDescription.Width, targetDescription.Height};
  for (const RectWithOffset& rect : rects) {
    const std::optional<Region> region = ClipToBoth(rect, sourceExtent, targetExtent);
    if (!region) continue;
    const D3D11_BOX box = RectToBox<D3D11_BOX>(region->source);
    context_->CopySubresourceRegion(engineTexture, 0, region->x, region->y, 0, source, 0, &box);
  }
  if (!WaitForD3D11Context()) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT D3D12CopyEngine::MapAfterCopy(void** data, UINT* rowPitch) {
  const HRESULT mapped = Map(data, rowPitch);
  deviceLost_ = LostDevice(mapped);
  return mapped;
}

HRESULT D3D12CopyEngine::Map(void** data, UINT* rowPitch) {
  constexpr const char* kOperation = "CopyEngine::D3D12CopyEngine::Map";
  if (!data) return E_INVALIDARG;
  if (mapped_) {
    *data = mappedData_;
    if (rowPitch) *rowPitch = mappedRowPitch_;
    return S_OK;
  }
  HRESULT result = S_OK;
  if (destinationCreated_ && !copiedIntoTexture_) {
    if (!destination_) {
      TraceFailure(kOperation, name_, E_FAIL);
      return E_FAIL;
    }
    result = destination_->Map(0, nullptr, &mappedData_);
    mappedRowPitch_ = rowPitch_;
    mappedD3D12_ = true;
  } else if (context_ && texture_) {
    D3D11_MAPPED_SUBRESOURCE mapping{};
    result = context_->Map(texture_.Get(), 0, D3D11_MAP_READ, 0, &mapping);
    mappedData_ = mapping.pData;
    mappedRowPitch_ = mapping.RowPitch;
    mappedD3D12_ = false;
  } else {
    result = E_FAIL;
  }
  if (FAILED(result)) {
    if (LostDevice(result)) {
      DVQ_TRACE(DVQ_INFO, "%s (%s): the device is lost, hr = 0x%x", kOperation, name_.c_str(),
                static_cast<unsigned>(result));
    } else {
      TraceFailure(kOperation, name_, result);
    }
    mappedData_ = nullptr;
    mappedRowPitch_ = 0;
    return result;
  }
  mapped_ = true;
  *data = mappedData_;
  if (rowPitch) *rowPitch = mappedRowPitch_;
  return S_OK;
}

void D3D12CopyEngine::Unmap() {
  if (!mapped_) return;
  if (mappedD3D12_) {
    const D3D12_RANGE nothingWritten{0, 0};
    if (destination_) destination_->Unmap(0, &nothingWritten);
  } else if (context_ && texture_) {
    context_->Unmap(texture_.Get(), 0);
  }
  mapped_ = false;
  mappedData_ = nullptr;
  mappedRowPitch_ = 0;
}

}  // namespace CopyEngine
