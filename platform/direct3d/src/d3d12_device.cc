/*
 * Creates the device and its objects, with resources kept as plain bytes in shared storage. The
 * Create methods follow one path: clear the output pointer, check the arguments, build the object
 * and pass it through Answer, which leaves the caller with the only reference. Storage, fence
 * state and counters are shared separately from the COM objects, so submitted work and shared
 * handles can refer to them without holding the object. Render target descriptors are bare
 * numbers, looked up in a table of the device under descriptorMutex_. D3D12CreateDevice is the
 * entry point that picks an adapter and makes the device.
 */
#include <algorithm>

#include "d3d12_objects.h"
#include "win32/sync.h"

namespace d3d {

namespace {

// Rows of a footprint in a buffer start at multiples of this many bytes.
constexpr SIZE_T kDescriptorHeapSpacing = 0x100000;
// The largest buffer or texture the stand-in makes, as the limit of a committed resource.
constexpr uint64_t kMaxResourceBytes = uint64_t{1} << 31;
constexpr UINT kMaxTextureSide = 16384;
constexpr UINT kMaxArraySlices = 2048;

// The mip levels of a full chain down to one pixel.
UINT FullMipChain(uint64_t width, UINT height) {
  // Halves the larger side until it reaches 1: 8x2 goes 8, 4, 2, 1 and gives 4 levels.
  UINT levels = 1;
  for (uint64_t side = std::max<uint64_t>(width, height); side > 1; side /= 2) ++levels;
  return levels;
}

// Limits textures to formats that PutColour can write: it stores four one-byte channels and swaps
// red and blue for the B8G8R8A8 format alone. A format added here needs a matching case there.
bool IsFourBytePixels(DXGI_FORMAT format) {
  return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM;
}

// QueryInterface adds the caller's reference and Release drops the one the object was created
// with. If the interface is not supported, that Release destroys the object, so a failed creation
// leaks nothing.
template <typename Made>
HRESULT Answer(Made* made, REFIID iid, void** object) {
  const HRESULT result = made->QueryInterface(iid, object);
  made->Release();
  return result;
}

}  // namespace

// There is one state per mip level of each slice: 4 levels and 6 slices give 24 subresources.
// MipLevels must already be resolved, because a 0 would leave a texture with no states at all;
// CreateCommittedResource replaces it beforehand.
Resource12::Resource12(Device12* device, std::shared_ptr<ResourceStorage> storage,
                       const D3D12_RESOURCE_DESC& description, D3D12_RESOURCE_STATES initialState)
    : Child12(device),
      storage_(std::move(storage)),
      description_(description),
      subresources_(description.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER
                        ? 1
                        : UINT{description.MipLevels} * description.DepthOrArraySize) {
  const bool buffer = description.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER;
  states_->states.assign(subresources_, initialState);
  states_->promotesToAnyState = buffer || (description.Flags & D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS) != 0;
  // Upload and readback resources keep their initial state for life, which is why ResourceBarrier
  // refuses to move them.
  states_->fixedState = storage_->heapType == D3D12_HEAP_TYPE_READBACK || storage_->heapType == D3D12_HEAP_TYPE_UPLOAD;
}

Resource12::~Resource12() {
  // The counter rises when a list is submitted, not when it is recorded, so releasing a resource
  // that is merely named in an unsubmitted list goes unreported. The release itself still goes
  // ahead.
  if (uses_->load() > 0) {
    ReportRefusal("Release: a resource goes while %d submitted command lists still use it", uses_->load());
  }
}

HRESULT Resource12::Map(UINT subresource, const D3D12_RANGE*, void** data) {
  // Cleared first, so that a failed call does not leave a stale pointer with the caller.
  if (data) *data = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12Resource::Map", injected)) return injected;
  if (Core().Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  if (subresource != 0 ||
      (storage_->heapType != D3D12_HEAP_TYPE_READBACK && storage_->heapType != D3D12_HEAP_TYPE_UPLOAD)) {
    ReportRefusal("Map: the resource is not in a heap the CPU can read");
    return E_INVALIDARG;
  }
  // Hands out the storage itself, neither a copy nor a snapshot. Nothing here waits for the
  // timeline, so a caller has to wait on a fence before reading what a copy has written.
  if (data) *data = storage_->bytes.data();
  return S_OK;
}

HRESULT Resource12::GetHeapProperties(D3D12_HEAP_PROPERTIES* properties, D3D12_HEAP_FLAGS* flags) {
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12Resource::GetHeapProperties", injected)) return injected;
  // The zeros report the page property and memory pool as unknown, and the ones are the creation
  // and visible node masks.
  if (properties) *properties = D3D12_HEAP_PROPERTIES{static_cast<D3D12_HEAP_TYPE>(storage_->heapType), 0, 0, 1, 1};
  if (flags) *flags = storage_->heapFlags;
  return S_OK;
}

Fence12::Fence12(Device12* device, std::shared_ptr<FenceState> state, bool shareable)
    : Child12(device), state_(std::move(state)), shareable_(shareable) {}

HRESULT Fence12::SetEventOnCompletion(UINT64 value, HANDLE event) {
  // A null event is an error here; it does not turn the call into a blocking wait as it does in
  // Direct3D 12.
  if (!event) return E_INVALIDARG;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12Fence::SetEventOnCompletion", injected)) return injected;
  state_->SetEventOnCompletion(value, event);
  return S_OK;
}

// Signals from the CPU at once, whereas Queue12::Signal places the signal in the timeline behind
// the work submitted earlier.
HRESULT Fence12::Signal(UINT64 value) {
  state_->Signal(value);
  return S_OK;
}

HRESULT Allocator12::Reset() {
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12CommandAllocator::Reset", injected)) return injected;
  // Two separate counts block a reset: inFlight_ covers submissions that have not finished, and
  // recording covers lists not yet closed. A list that is closed but was never submitted blocks
  // neither. There is no memory to recycle, as the commands live in the lists.
  if (inFlight_->load() > 0) {
    ReportRefusal("ID3D12CommandAllocator::Reset: %d command lists recorded with it have not finished",
                  inFlight_->load());
    return E_FAIL;
  }
  if (recording > 0) {
    ReportRefusal("ID3D12CommandAllocator::Reset: a command list is still recording with it");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT Device12::CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* description, REFIID iid, void** queue) {
  if (!description || !queue) return E_INVALIDARG;
  *queue = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12Device::CreateCommandQueue", injected)) return injected;
  if (core_->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  // The type is direct, compute or copy: bundles cannot be submitted to a queue, and copy has the
  // highest value accepted.
  if (description->Type == D3D12_COMMAND_LIST_TYPE_BUNDLE || description->Type > D3D12_COMMAND_LIST_TYPE_COPY) {
    return E_INVALIDARG;
  }
  return Answer(new Queue12(this, *description), iid, queue);
}

HRESULT Device12::CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID iid, void** allocator) {
  if (!allocator) return E_INVALIDARG;
  *allocator = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12Device::CreateCommandAllocator", injected)) return injected;
  if (core_->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  if (type > D3D12_COMMAND_LIST_TYPE_COPY) return E_INVALIDARG;
  return Answer(new Allocator12(this, type), iid, allocator);
}

HRESULT Device12::CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                    ID3D12PipelineState*, REFIID iid, void** list) {
  if (!list) return E_INVALIDARG;
  *list = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12Device::CreateCommandList", injected)) return injected;
  if (core_->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  Allocator12* const made = As12<Allocator12>(allocator);
  // Allocator and list must agree on the type, and Reset repeats this test when it changes the
  // allocator.
  if (!made || made->Type() != type) return E_INVALIDARG;
  return Answer(new CommandList12(this, type, made), iid, list);
}

HRESULT Device12::CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* description, REFIID iid, void** heap) {
  if (!description || !heap) return E_INVALIDARG;
  *heap = nullptr;
  if (description->Type != D3D12_DESCRIPTOR_HEAP_TYPE_RTV || description->NumDescriptors == 0) return E_INVALIDARG;
  SIZE_T start = 0;
  {
    // A heap is only a range of handle numbers. Each one starts kDescriptorHeapSpacing after the
    // last and no range is handed out again, so a handle from a released heap is not mistaken for
    // one of a newer heap. The lock is needed because threads may create heaps at the same time.
    const std::lock_guard lock(descriptorMutex_);
    start = nextDescriptor_;
    nextDescriptor_ += kDescriptorHeapSpacing;
  }
  return Answer(new DescriptorHeap12(this, start), iid, heap);
}

void Device12::CreateRenderTargetView(ID3D12Resource* resource, const void* description,
                                      D3D12_CPU_DESCRIPTOR_HANDLE target) {
  Resource12* const made = As12<Resource12>(resource);
  // The method returns nothing, so a refusal is only reported, and whatever the descriptor was
  // bound to before stays bound.
  if (!made || description || made->Storage()->buffer) {
    ReportRefusal("CreateRenderTargetView: only whole textures can be render targets");
    return;
  }
  const std::lock_guard lock(descriptorMutex_);
  // Writing a descriptor again replaces its entry. Without this, RenderTarget would stop at the
  // older entry, as it returns the first match.
  std::erase_if(renderTargets_, [&](const BoundTarget& bound) { return bound.descriptor == target.ptr; });
  renderTargets_.push_back({target.ptr, made->Storage(), made->States()});
}

Device12::RenderTargetView Device12::RenderTarget(SIZE_T descriptor) const {
  const std::lock_guard lock(descriptorMutex_);
  for (const BoundTarget& bound : renderTargets_) {
    // The table holds weak references, so a descriptor does not keep its texture alive. Once the
    // texture is gone both pointers come back empty, which ClearRenderTargetView refuses.
    if (bound.descriptor == descriptor) return {bound.storage.lock(), bound.states.lock()};
  }
  return {};
}

HRESULT Device12::CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) {
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12Device::CheckFeatureSupport", injected)) return injected;
  if (feature != D3D12_FEATURE_ARCHITECTURE || !data || size != sizeof(D3D12_FEATURE_DATA_ARCHITECTURE)) {
    return E_INVALIDARG;
  }
  auto* const architecture = static_cast<D3D12_FEATURE_DATA_ARCHITECTURE*>(data);
  // NodeIndex is an input set by the caller, and 0 is the one node there is; the other fields are
  // answers.
  if (architecture->NodeIndex != 0) return E_INVALIDARG;
  architecture->TileBasedRenderer = FALSE;
  architecture->UMA = uma_ ? TRUE : FALSE;
  architecture->CacheCoherentUMA = architecture->UMA;
  return S_OK;
}

HRESULT Device12::CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS heapFlags,
                                          const D3D12_RESOURCE_DESC* description, D3D12_RESOURCE_STATES initialState,
                                          const void*, REFIID iid, void** resource) {
  if (!heap || !description || !resource) return E_INVALIDARG;
  *resource = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12Device::CreateCommittedResource", injected)) return injected;
  if (core_->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  auto storage = std::make_shared<ResourceStorage>();
  storage->heapType = heap->Type;
  storage->heapFlags = heapFlags;
  storage->format = description->Format;
  if (description->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
    // The size limit is tested on the 64-bit width, so the cast to 32 bits below loses nothing.
    if (description->Width == 0 || description->Width > kMaxResourceBytes || description->Height != 1 ||
        description->Layout != D3D12_TEXTURE_LAYOUT_ROW_MAJOR || description->Format != DXGI_FORMAT_UNKNOWN) {
      return E_INVALIDARG;
    }
    // A buffer is stored as a single row whose width is its size in bytes, which lets buffers and
    // textures share the allocation below.
    storage->buffer = true;
    storage->width = static_cast<uint32_t>(description->Width);
    storage->height = 1;
  } else if (description->Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D) {
    // MipLevels of 0 passes on purpose: it asks for the full chain and is filled in further down.
    // Textures are limited to the default heap, so Map refuses those made here.
    if (description->Width == 0 || description->Width > kMaxTextureSide || description->Height == 0 ||
        description->Height > kMaxTextureSide || description->DepthOrArraySize == 0 ||
        description->DepthOrArraySize > kMaxArraySlices ||
        description->MipLevels > FullMipChain(description->Width, description->Height) ||
        !IsFourBytePixels(description->Format) || heap->Type != D3D12_HEAP_TYPE_DEFAULT) {
      return E_INVALIDARG;
    }
    storage->width = static_cast<uint32_t>(description->Width);
    storage->height = description->Height;
  } else {
    return E_INVALIDARG;
  }
  if (heap->Type == D3D12_HEAP_TYPE_READBACK && initialState != D3D12_RESOURCE_STATE_COPY_DEST) {
    ReportRefusal("CreateCommittedResource: a readback resource starts as a copy destination");
    return E_INVALIDARG;
  }
  // The pixels are those of the first subresource (mip 0 of slice 0); the others exist for their states alone.
  storage->bytes.assign(size_t{storage->RowPitch()} * storage->height, 0);
  // Works on a copy, so the caller's description stays as it was while the resource gets the real
  // number of levels. A 256x64 texture asking for 0 gets 9 levels, and with 2 slices that makes 18
  // subresources.
  D3D12_RESOURCE_DESC made = *description;
  if (made.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
    made.MipLevels = 1;
  } else if (made.MipLevels == 0) {
    made.MipLevels = static_cast<UINT16>(FullMipChain(made.Width, made.Height));
  }
  return Answer(new Resource12(this, std::move(storage), made, initialState), iid, resource);
}

HRESULT Device12::CreateFence(UINT64 initialValue, D3D12_FENCE_FLAGS flags, REFIID iid, void** fence) {
  if (!fence) return E_INVALIDARG;
  *fence = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12Device::CreateFence", injected)) return injected;
  if (core_->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  auto state = std::make_shared<FenceState>(initialValue);
  // The core gets the same state object as the fence, not a copy, so both see the same value.
  core_->AddFence(state);
  return Answer(new Fence12(this, std::move(state), (flags & D3D12_FENCE_FLAG_SHARED) != 0), iid, fence);
}

HRESULT Device12::CreateSharedHandle(ID3D12DeviceChild* object, const SECURITY_ATTRIBUTES*, DWORD, LPCWSTR name,
                                     HANDLE* handle) {
  if (!handle) return E_INVALIDARG;
  *handle = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12Device::CreateSharedHandle", injected)) return injected;
  if (core_->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  // Named handles are refused; an object can be shared through the handle value alone.
  if (name) return E_INVALIDARG;
  // The object's kind is found by trying each type in turn. Either must have been created with its
  // shared flag, or itself opened from a handle.
  if (Fence12* const fence = As12<Fence12>(object)) {
    if (!fence->Shareable()) return E_INVALIDARG;
    *handle = ShareFence(fence->State());
  } else if (Resource12* const resource = As12<Resource12>(object)) {
    if (!(resource->Storage()->heapFlags & D3D12_HEAP_FLAG_SHARED)) return E_INVALIDARG;
    *handle = ShareStorage(resource->Storage());
  } else {
    return E_INVALIDARG;
  }
  return *handle ? S_OK : E_OUTOFMEMORY;
}

HRESULT Device12::OpenSharedHandle(HANDLE handle, REFIID iid, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D12Device::OpenSharedHandle", injected)) return injected;
  if (core_->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  const std::shared_ptr<SharedObject> shared = LookupShared(handle);
  if (!shared) return E_INVALIDARG;
  // The new fence wraps the existing state, so a signal through either object is seen by both. It
  // counts as shareable, so it can be shared again.
  if (shared->fence) return Answer(new Fence12(this, shared->fence, true), iid, object);
  const ResourceStorage& storage = *shared->storage;
  // The description is rebuilt from the storage, which does not record mip levels or slices. An
  // opened texture therefore has one subresource, however many the first object had. The two
  // objects share pixels but track their states separately.
  D3D12_RESOURCE_DESC description{};
  description.Dimension = storage.buffer ? D3D12_RESOURCE_DIMENSION_BUFFER : D3D12_RESOURCE_DIMENSION_TEXTURE2D;
  description.Width = storage.width;
  description.Height = storage.height;
  description.DepthOrArraySize = 1;
  description.MipLevels = 1;
  description.Format = static_cast<DXGI_FORMAT>(storage.format);
  description.SampleDesc = {1, 0};
  description.Layout = storage.buffer ? D3D12_TEXTURE_LAYOUT_ROW_MAJOR : D3D12_TEXTURE_LAYOUT_UNKNOWN;
  // This flag makes the Resource12 constructor set promotesToAnyState, for textures as well as
  // buffers.
  description.Flags = D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS;
  // A Direct3D 11 texture is shared from a default heap.
  if (shared->storage->heapFlags == 0 && shared->storage->miscFlags != 0)
    shared->storage->heapFlags = D3D12_HEAP_FLAG_SHARED;
  // An opened resource is a new object, in the common state.
  return Answer(new Resource12(this, shared->storage, description, D3D12_RESOURCE_STATE_COMMON), iid, object);
}

}  // namespace d3d

extern "C" HRESULT D3D12CreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL minimumLevel, REFIID iid, void** device) {
  if (device) *device = nullptr;
  HRESULT injected = S_OK;
  if (d3d::InjectedFailure("D3D12CreateDevice", injected)) return injected;
  if (minimumLevel > D3D_FEATURE_LEVEL_12_0) return E_INVALIDARG;
  win32::ComPtr<IDXGIAdapter> chosen;
  if (adapter) {
    // The result is not tested here: if the query fails, chosen stays empty and the check below
    // returns DXGI_ERROR_NOT_FOUND.
    adapter->QueryInterface(IID_IDXGIAdapter, chosen.ReleaseAndGetVoidAddress());
  } else {
    win32::ComPtr<IDXGIFactory> factory;
    if (SUCCEEDED(CreateDXGIFactory(IID_IDXGIFactory, factory.ReleaseAndGetVoidAddress()))) {
      // With no adapter given, the first one listed is used.
      factory->EnumAdapters(0, chosen.ReleaseAndGetAddressOf());
    }
  }
  if (!chosen) return DXGI_ERROR_NOT_FOUND;
  DXGI_ADAPTER_DESC description{};
  if (FAILED(chosen->GetDesc(&description))) return E_FAIL;
  // Asking with no place for the device only checks that one could be made.
  if (!device) return S_FALSE;
  // The uma setting is read once, at creation, and CheckFeatureSupport answers from it for the
  // life of the device.
  auto* const made = new d3d::Device12(description.AdapterLuid, d3d::CurrentDeviceFeatures().uma);
  const HRESULT result = made->QueryInterface(iid, device);
  // Drops the creation reference as Answer does, which also destroys the device if the requested
  // interface was refused.
  made->Release();
  return result;
}
