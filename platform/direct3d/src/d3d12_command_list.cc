/*
 * Records Direct3D 12 commands as closures over pixels in memory and plays them back on a queue's
 * timeline. A recording method checks its arguments at once; if they pass, it may append a closure
 * to commands, the states it needs to stateSteps and the resources' use counters to uses. A bad
 * argument marks the whole list as refused, which Close reports and ExecuteCommandLists acts on. A
 * list must be closed before it is executed, and Reset opens it again with an allocator that no
 * open list is using. Queue signals and waits go onto the same timeline as the lists.
 */
#include <algorithm>
#include <cstring>

#include "d3d12_objects.h"

namespace d3d {

namespace {

// Rows of a placed footprint start at multiples of 256 bytes, footprints at multiples of 512.
constexpr uint32_t kFootprintRowAlignment = 256;
constexpr uint64_t kFootprintOffsetAlignment = 512;

// Resolve fills both halves: the resource supplies the state tracking and use counter, the view
// says which bytes to copy.
struct Location {
  Resource12* resource = nullptr;
  PixelView view;
};

// The pixels a copy location names, or nothing (with why) when a debug layer would refuse it.
bool Resolve(const D3D12_TEXTURE_COPY_LOCATION* location, const Device12* device, Location& resolved,
             const char*& why) {
  resolved.resource = location ? As12<Resource12>(location->pResource) : nullptr;
  if (!resolved.resource) {
    why = "no resource";
    return false;
  }
  if (resolved.resource->Device() != device) {
    why = "a resource of another device";
    return false;
  }
  const std::shared_ptr<ResourceStorage>& storage = resolved.resource->Storage();
  if (location->Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX) {
    // The stand-in holds the pixels of a texture's first subresource alone.
    if (storage->buffer || location->SubresourceIndex != 0) {
      why = "a subresource index other than a texture's first";
      return false;
    }
    // An index location covers the whole texture, from byte 0 and with the storage's own row
    // pitch.
    resolved.view = PixelView{storage, 0, storage->RowPitch(), storage->width, storage->height};
    return true;
  }
  const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& placed = location->PlacedFootprint;
  const D3D12_SUBRESOURCE_FOOTPRINT& footprint = placed.Footprint;
  // Zero sizes are refused here, so Height - 1 below cannot wrap. The last test makes a row of
  // pixels fit its pitch: at four bytes per pixel, 65 pixels take 260 bytes, so a pitch of 256
  // fails and 512 passes.
  if (!storage->buffer || footprint.Depth != 1 || footprint.Width == 0 || footprint.Height == 0 ||
      footprint.RowPitch % kFootprintRowAlignment != 0 || placed.Offset % kFootprintOffsetAlignment != 0 ||
      uint64_t{footprint.Width} * kBytesPerPixel > footprint.RowPitch) {
    why = "a footprint that is not a buffer's, or not aligned";
    return false;
  }
  // The last row counts only for its pixels, not for a full pitch. With four-byte pixels, 65x2 at
  // pitch 512 and offset 0 ends at 512 + 260 = 772, so a buffer of 772 bytes is enough. The
  // products are taken in 64 bits because pitch times height can exceed 32.
  const uint64_t end = placed.Offset + uint64_t{footprint.RowPitch} * (footprint.Height - 1) +
                       uint64_t{footprint.Width} * kBytesPerPixel;
  if (end > storage->bytes.size()) {
    why = "a footprint beyond the end of its buffer";
    return false;
  }
  resolved.view = PixelView{storage, placed.Offset, footprint.RowPitch, footprint.Width, footprint.Height};
  return true;
}

void PutColour(uint8_t* pixel, UINT format, const float colour[4]) {
  // Adding 0.5 before the truncating cast rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
  // Clamping first keeps values such as 1.5 or -1 within a byte.
  const auto channel = [](float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
  const bool blueFirst = format == DXGI_FORMAT_B8G8R8A8_UNORM;
  pixel[0] = channel(blueFirst ? colour[2] : colour[0]);
  pixel[1] = channel(colour[1]);
  pixel[2] = channel(blueFirst ? colour[0] : colour[2]);
  pixel[3] = channel(colour[3]);
}

}  // namespace

// Holds a reference to the allocator and counts as recording on it from the start; Close, or
// destruction while still open, takes that count back.
CommandList12::CommandList12(Device12* device, D3D12_COMMAND_LIST_TYPE type, Allocator12* recordingWith)
    : Child12(device), allocator(recordingWith), type_(type) {
  allocator->AddRef();
  ++allocator->recording;
}

CommandList12::~CommandList12() {
  // Close has already lowered the count for a closed list. This has to precede Release, which may
  // destroy the allocator.
  if (open_) --allocator->recording;
  allocator->Release();
}

// The mark outlasts the bad command: later commands are still recorded, but Close returns
// E_INVALIDARG and the queue skips the list until Reset clears it.
void CommandList12::Refuse(const char* command, const char* why) {
  ReportRefusal("%s: %s", command, why);
  refused_ = true;
}

void CommandList12::Access(const char* command, const char* role, Resource12* resource, UINT subresource,
                           D3D12_RESOURCE_STATES state) {
  // Notes a state that the command needs, with false to tell it from a barrier's transition.
  // Nothing is judged here, because the state a resource will be in depends on what is submitted
  // before this list; ExecuteCommandLists passes the steps on through ApplyStates.
  stateSteps.push_back({resource->States(), subresource, false, 0, state, command, role});
}

// Reports without setting refused_, so a command sent to a closed list is dropped and the list can
// still be executed as it was closed.
bool CommandList12::Recording(const char* command) {
  if (open_) return true;
  ReportRefusal("%s: recording into a closed command list", command);
  return false;
}

HRESULT CommandList12::Close() {
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12GraphicsCommandList::Close", injected)) return injected;
  if (!open_) {
    ReportRefusal("Close: the command list is already closed");
    return E_FAIL;
  }
  // The list closes and frees its allocator for other lists even when an error is returned below,
  // so a refused list can go straight to Reset. An injected failure above leaves it open instead.
  open_ = false;
  --allocator->recording;
  if (Core().Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  return refused_ ? E_INVALIDARG : S_OK;
}

HRESULT CommandList12::Reset(ID3D12CommandAllocator* with, ID3D12PipelineState*) {
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12GraphicsCommandList::Reset", injected)) return injected;
  Allocator12* const made = As12<Allocator12>(with);
  if (!made || made->Type() != type_) return E_INVALIDARG;
  if (open_) {
    ReportRefusal("Reset: the command list is still open");
    return E_FAIL;
  }
  // Close has lowered this list's own count, so going back to the same allocator passes unless
  // another list is recording with it.
  if (made->recording > 0) {
    ReportRefusal("Reset: the allocator is recording another command list");
    return E_INVALIDARG;
  }
  // The new reference is taken before the old one is dropped, because both may be the same
  // allocator and this list may hold its last reference.
  made->AddRef();
  allocator->Release();
  allocator = made;
  ++allocator->recording;
  // Clearing does not disturb work already submitted, since ExecuteCommandLists gave the timeline
  // its own copies of commands and uses.
  commands.clear();
  uses.clear();
  stateSteps.clear();
  refused_ = false;
  open_ = true;
  return S_OK;
}

void CommandList12::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination, UINT x, UINT y, UINT z,
                                      const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX* sourceBox) {
  constexpr const char* kCommand = "CopyTextureRegion";
  if (!Recording(kCommand)) return;
  Location to;
  Location from;
  const char* why = "";
  if (!Resolve(destination, Device(), to, why) || !Resolve(source, Device(), from, why)) return Refuse(kCommand, why);
  const D3D12_BOX box = sourceBox ? *sourceBox : D3D12_BOX{0, 0, 0, from.view.width, from.view.height, 1};
  // The order of the edges is tested so that the subtractions below cannot wrap. An empty box,
  // with left equal to right, passes and copies no pixels.
  if (box.left > box.right || box.top > box.bottom || box.right > from.view.width || box.bottom > from.view.height ||
      box.front != 0 || box.back != 1) {
    ReportRefusal("%s: source box {%u, %u, %u, %u} outside a %ux%u resource", kCommand, box.left, box.top, box.right,
                  box.bottom, from.view.width, from.view.height);
    refused_ = true;
    return;
  }
  const UINT width = box.right - box.left;
  const UINT height = box.bottom - box.top;
  // Comparing with the room left avoids an overflow in x + width, and testing x first keeps that
  // room from wrapping. In a destination 100 wide, x = 60 allows 40 pixels and refuses 41.
  if (z != 0 || x > to.view.width || y > to.view.height || width > to.view.width - x || height > to.view.height - y) {
    ReportRefusal("%s: %ux%u pixels at (%u, %u) outside a %ux%u destination", kCommand, width, height, x, y,
                  to.view.width, to.view.height);
    refused_ = true;
    return;
  }
  // A placed footprint names a buffer, whose one subresource is 0.
  Access(kCommand, "destination", to.resource, 0, D3D12_RESOURCE_STATE_COPY_DEST);
  Access(kCommand, "source", from.resource, 0, D3D12_RESOURCE_STATE_COPY_SOURCE);
  uses.push_back(to.resource->Uses());
  uses.push_back(from.resource->Uses());
  // Everything is captured by value, since the caller's locations and box may be gone when the
  // timeline runs this.
  commands.push_back([target = to.view, origin = from.view, box, x, y, width, height] {
    CopyPixels(target, x, y, origin, box.left, box.top, width, height);
  });
}

void CommandList12::ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) {
  constexpr const char* kCommand = "ResourceBarrier";
  // The states that a copy list may move a resource between.
  constexpr D3D12_RESOURCE_STATES kCopyListStates = D3D12_RESOURCE_STATE_COPY_DEST | D3D12_RESOURCE_STATE_COPY_SOURCE;
  if (!Recording(kCommand)) return;
  if (count > 0 && !barriers) return Refuse(kCommand, "no barriers");
  for (UINT i = 0; i < count; ++i) {
    const D3D12_RESOURCE_BARRIER& barrier = barriers[i];
    // Aliasing and UAV barriers become a null resource here and are refused along with transitions
    // that name none.
    Resource12* const resource = barrier.Type == D3D12_RESOURCE_BARRIER_TYPE_TRANSITION
                                     ? As12<Resource12>(barrier.Transition.pResource)
                                     : nullptr;
    if (!resource) return Refuse(kCommand, "a transition of no resource");
    if (resource->Device() != Device()) return Refuse(kCommand, "a resource of another device");
    const UINT subresource = barrier.Transition.Subresource;
    const D3D12_RESOURCE_STATES before = barrier.Transition.StateBefore;
    const D3D12_RESOURCE_STATES after = barrier.Transition.StateAfter;
    // The "all subresources" value is larger than any real index, so it needs its own exception to
    // the range test.
    if (subresource >= resource->SubresourceCount() && subresource != D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES) {
      return Refuse(kCommand, "a subresource that the resource does not have");
    }
    if (before == after) return Refuse(kCommand, "a transition to the state the resource is in");
    if (resource->States()->fixedState) {
      return Refuse(kCommand, "a transition of a readback or upload resource, whose state is fixed");
    }
    // Common is 0 and adds no bit, so it passes the mask. A move from COPY_DEST to RENDER_TARGET
    // leaves the render target bit over and is refused.
    if (type_ == D3D12_COMMAND_LIST_TYPE_COPY && ((before | after) & ~kCopyListStates) != 0) {
      return Refuse(kCommand, "a transition on a copy list to a state other than common or copy");
    }
    uses.push_back(resource->Uses());
    stateSteps.push_back({resource->States(), subresource, true, before, after, kCommand, "resource"});
  }
}

void CommandList12::OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* targets, BOOL,
                                       const D3D12_CPU_DESCRIPTOR_HANDLE* depthStencil) {
  constexpr const char* kCommand = "OMSetRenderTargets";
  if (!Recording(kCommand)) return;
  if (type_ != D3D12_COMMAND_LIST_TYPE_DIRECT) return Refuse(kCommand, "render targets on a list that cannot draw");
  // Only checks: nothing is recorded, as ClearRenderTargetView takes its target from its own
  // handle. A count of 0 is accepted.
  if (count > 1 || (count == 1 && !targets) || depthStencil) return Refuse(kCommand, "one render target at most");
}

void CommandList12::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE target, const float colour[4], UINT rectCount,
                                          const RECT* rects) {
  constexpr const char* kCommand = "ClearRenderTargetView";
  if (!Recording(kCommand)) return;
  if (type_ != D3D12_COMMAND_LIST_TYPE_DIRECT) return Refuse(kCommand, "a clear on a list that cannot draw");
  // The descriptor is read while recording, so binding it to another texture later does not change
  // this clear. The result is empty if nothing was bound or the texture is gone.
  const Device12::RenderTargetView view = Device()->RenderTarget(target.ptr);
  const std::shared_ptr<ResourceStorage>& storage = view.storage;
  if (!storage || !view.states || !colour || (rectCount > 0 && !rects)) {
    return Refuse(kCommand, "no render target view");
  }
  stateSteps.push_back({view.states, 0, false, 0, D3D12_RESOURCE_STATE_RENDER_TARGET, kCommand, "render target"});
  std::vector<RECT> areas(rects, rects + rectCount);
  if (areas.empty()) areas.push_back(RECT{0, 0, static_cast<LONG>(storage->width), static_cast<LONG>(storage->height)});
  // The closure shares ownership of the storage and copies the rectangles and the four colour
  // values, because the caller's arrays need only last for the call.
  commands.push_back([storage, areas, rgba = std::array<float, 4>{colour[0], colour[1], colour[2], colour[3]}] {
    const std::lock_guard lock(storage->mutex);
    for (const RECT& area : areas) {
      // Rectangles are clipped in signed arithmetic: -10 to 20 on a texture 16 wide clears columns
      // 0 to 15. An inverted rectangle makes the loops run zero times.
      const LONG right = std::min<LONG>(area.right, static_cast<LONG>(storage->width));
      const LONG bottom = std::min<LONG>(area.bottom, static_cast<LONG>(storage->height));
      for (LONG y = std::max<LONG>(area.top, 0); y < bottom; ++y) {
        for (LONG x = std::max<LONG>(area.left, 0); x < right; ++x) {
          PutColour(storage->bytes.data() + size_t(y) * storage->RowPitch() + size_t(x) * kBytesPerPixel,
                    storage->format, rgba.data());
        }
      }
    }
  });
}

// Each list is judged on its own, so a skipped one does not hold back those after it.
void Queue12::ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) {
  for (UINT i = 0; i < count; ++i) {
    CommandList12* const list = lists ? As12<CommandList12>(lists[i]) : nullptr;
    if (!list || !list->Closed() || list->Refused() || list->GetType() != description_.Type) {
      ReportRefusal("ExecuteCommandLists: a command list that is open, refused or of another type");
      continue;
    }
    if (list->Device() != Device()) {
      ReportRefusal("ExecuteCommandLists: a command list of another device");
      continue;
    }
    if (Core().Removed() || !ApplyStates(*list)) continue;
    std::vector<std::shared_ptr<std::atomic<int>>> uses = list->uses;
    uses.push_back(list->allocator->InFlight());
    // The counters go up before Submit, so that resetting the allocator right after this call
    // already sees the list as in flight. They come down once the last command has run. A resource
    // used twice appears twice and is raised and lowered equally.
    for (const auto& use : uses) ++*use;
    timeline_.Submit([commands = list->commands, uses = std::move(uses)] {
      for (const auto& command : commands) command();
      for (const auto& use : uses) --*use;
    });
  }
}

HRESULT Queue12::Signal(ID3D12Fence* fence, UINT64 value) {
  Fence12* const made = As12<Fence12>(fence);
  if (!made) return E_INVALIDARG;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12CommandQueue::Signal", injected)) return injected;
  if (Core().Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  // Captures the fence's state rather than the fence, so the caller may release the object before
  // the signal is reached.
  timeline_.Submit([state = made->State(), value] { state->Signal(value); });
  return S_OK;
}

HRESULT Queue12::Wait(ID3D12Fence* fence, UINT64 value) {
  Fence12* const made = As12<Fence12>(fence);
  if (!made) return E_INVALIDARG;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12CommandQueue::Wait", injected)) return injected;
  if (Core().Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  // The wait happens in the timeline, not in the calling thread. The step uses this queue's
  // timeline_, so it needs the queue alive when it runs.
  timeline_.Submit([this, state = made->State(), value] { state->GpuWait(value, timeline_); });
  return S_OK;
}

}  // namespace d3d
