// Set-up and teardown of the copy engine: its Direct3D 11 side, its Direct3D 12 side and its destination.
#include "probing/copy_engine/d3d12_copy_engine.h"

#include <exception>

#include "trace/trace.h"

namespace CopyEngine {

namespace {

constexpr uint32_t kQueueFlags = kFlagCopyQueue | kFlagComputeQueue | kFlagDirectQueue;
// Rows of a buffer destination are whole multiples of 256 bytes, four bytes a pixel.
constexpr uint64_t kRowAlignment = 256;
constexpr uint64_t kBytesPerPixel = 4;
constexpr UINT kNodeMask = 1;

constexpr const char* kUsingVesk = "(%s) Using Vesk, flags=%d, d_qx=%d.\n";
constexpr const char* kNotUsingVesk = "(%s) NOT using Vesk, flags=%d, d_qx=%d.\n";

uint64_t BufferRowPitch(uint64_t width) {
  return (width * kBytesPerPixel + kRowAlignment - 1) & ~(kRowAlignment - 1);
}

void TraceFailure(const char* operation, const std::string& name) {
  DVQ_TRACE(DVQ_ERROR, "%s (%s): failed", operation, name.c_str());
}

}  // namespace

D3D12CopyEngine::D3D12CopyEngine(const CopyEngineParams& params)
    : device_(params.device),
      queueManager_(params.queueManager),
      collections_(params.collections),
      destination_(params.destination),
      adapter_(params.adapter),
      d3d11Fence_(params.d3d11Fence),
      tuning_(params.tuning) {
  usingD3D12_ = adapter_ && device_ && destination_;
  // A destination that the record's engine opened from its texture is that texture, which is mapped through the
  // Direct3D 11 context; only one that an engine created is mapped as a Direct3D 12 resource.
  destinationCreated_ = destination_ && (params.flags & kFlagCreateDestination);
}

D3D12CopyEngine::~D3D12CopyEngine() {
  Deinit(true);
}

bool D3D12CopyEngine::Init(std::string name, ID3D11Device* device, ID3D11Texture2D* texture, uint32_t flags,
                           std::optional<QueueTuning> tuning) {
  if (initialised_) return true;
  if (!device || !texture) {
    CopyEngine::TraceFailure("Init", name, E_INVALIDARG);
    return false;
  }
  initialised_ = true;
  flags_ = flags;
  texture_ = texture;
  name_ = std::move(name);
  // A destination from a creation record stays as the record made it; otherwise there is none yet.
  if (!destination_) destinationCreated_ = false;
  destinationIsBuffer_ = false;
  keepD3D12_ = (flags & kFlagKeepD3D12) != 0;
  if (tuning) tuning_ = *tuning;
  texture_->GetDesc(&textureDescription_);
  if (!InitD3D11(device)) {
    TraceEvent("Init", name_, "the Direct3D 11 side is not complete");
  } else if ((flags_ & kFlagUseD3D12) && InitD3D12()) {
    usingD3D12_ = true;
    DVQ_TRACE(DVQ_INFO, "Init (%s): texture %p, flags 0x%x, d_qx %d", name_.c_str(), static_cast<void*>(texture),
              flags_, destinationCreated_);
    CopyEngineDebugLog(kUsingVesk, name_.c_str(), static_cast<int>(flags_), static_cast<int>(destinationCreated_));
    return true;
  }
  TraceEvent("Init", name_, "copying the Direct3D 11 way");
  CopyEngineDebugLog(kNotUsingVesk, name_.c_str(), static_cast<int>(flags_), static_cast<int>(destinationCreated_));
  if (!context_) {
    initialised_ = false;
    return false;
  }
  Deinit(false);
  return true;
}

bool D3D12CopyEngine::Init(std::string name, ID3D12Device* device, ID3D11Device* d3d11Device, uint32_t flags,
                           std::optional<QueueTuning> tuning) {
  if (initialised_) return true;
  initialised_ = true;
  flags_ = flags;
  name_ = std::move(name);
  destinationIsBuffer_ = false;
  device_ = device;
  keepD3D12_ = (flags & kFlagKeepD3D12) != 0;
  if (tuning) tuning_ = *tuning;
  const bool ready = (flags_ & kFlagUseD3D12) && (!d3d11Device || InitD3D11(d3d11Device)) && InitD3D12();
  if (!ready) {
    TraceFailure("Init", name_);
    initialised_ = false;
    return false;
  }
  usingD3D12_ = true;
  TraceEvent("Init", name_, "using the Direct3D 12 way");
  CopyEngineDebugLog(kUsingVesk, name_.c_str(), static_cast<int>(flags_), static_cast<int>(destinationCreated_));
  return true;
}

bool D3D12CopyEngine::InitD3D11(ID3D11Device* device) {
  if (!GetD3D11DeviceAndContext(device)) return false;
  if (d3d11Fence_) return true;
  d3d11Fence_ = CreateD3D11ContextFence(WideName(name_), device, context_.Get());
  return static_cast<bool>(d3d11Fence_);
}

bool D3D12CopyEngine::InitD3D11(ID3D11DeviceChild* child) {
  if (!child) {
    TraceFailure("InitD3D11", name_);
    return false;
  }
  ID3D11Device* raw = nullptr;
  child->GetDevice(&raw);
  const auto device = win32::ComPtr<ID3D11Device>::Attach(raw);
  if (!device) {
    TraceFailure("InitD3D11", name_);
    return false;
  }
  return InitD3D11(device.Get());
}

bool D3D12CopyEngine::InitD3D12() {
  if ((flags_ & kFlagUseD3D12) && !(flags_ & kQueueFlags)) {
    flags_ |= kFlagCopyQueue;
    TraceEvent("InitD3D12", name_, "copy queue chosen");
  }
  return CreateD3D12DeviceAndCommandList() && CreateD3D12DestinationTexture();
}

bool D3D12CopyEngine::GetD3D11DeviceAndContext(ID3D11Device* device) {
  constexpr const char* kOperation = "GetD3D11DeviceAndContext";
  if (!device) {
    TraceFailure(kOperation, name_);
    return false;
  }
  if (device5_ && context_) return true;
  ID3D11DeviceContext* context = nullptr;
  device->GetImmediateContext(&context);
  context_ = win32::ComPtr<ID3D11DeviceContext>::Attach(context);
  if (!context_) {
    TraceFailure(kOperation, name_);
    return false;
  }
  const HRESULT queried = win32::ComPtr<ID3D11Device>(device).As(device5_);
  if (FAILED(queried)) {
    CopyEngine::TraceFailure(kOperation, name_, queried);
    return false;
  }
  return true;
}

HRESULT D3D12CopyEngine::GetDxgiApadter() {
  constexpr const char* kOperation = "GetDxgiApadter";
  if (adapter_) return S_OK;
  if (device5_) {
    const HRESULT found = GetDxgiAdapterFromD3D11Device(win32::ComPtr<ID3D11Device>(device5_.Get()), adapter_);
    if (FAILED(found)) CopyEngine::TraceFailure(kOperation, name_, found);
    return found;
  }
  if (device_) {
    const LUID luid = device_->GetAdapterLuid();
    win32::ComPtr<IDXGIFactory> factory;
    HRESULT result = CreateDXGIFactory(IID_IDXGIFactory, factory.ReleaseAndGetVoidAddress());
    if (FAILED(result)) {
      CopyEngine::TraceFailure(kOperation, name_, result);
      return result;
    }
    win32::ComPtr<IDXGIFactory4> factory4;
    result = factory.As(factory4);
    if (FAILED(result)) {
      CopyEngine::TraceFailure(kOperation, name_, result);
      return result;
    }
    result = factory4->EnumAdapterByLuid(luid, IID_IDXGIAdapter, adapter_.ReleaseAndGetVoidAddress());
    if (FAILED(result)) CopyEngine::TraceFailure(kOperation, name_, result);
    return result;
  }
  CopyEngine::TraceFailure(kOperation, name_, E_FAIL);
  return E_FAIL;
}

bool D3D12CopyEngine::ShouldUseFallback() {
  constexpr const char* kOperation = "ShouldUseFallback";
  if (!adapter_) {
    TraceFailure(kOperation, name_);
    return true;
  }
  DXGI_ADAPTER_DESC description{};
  if (const HRESULT described = adapter_->GetDesc(&description); FAILED(described)) {
    CopyEngine::TraceFailure(kOperation, name_, described);
    return true;
  }
  vendor_ = GpuVendorFromPciId(description.VendorId);
  DVQ_TRACE(DVQ_INFO, "%s (%s): adapter \"%s\", vendor 0x%x", kOperation, name_.c_str(),
            NarrowName(description.Description).c_str(), description.VendorId);
  if (description.VendorId == kPciVendorNvidia || (flags_ & kFlagAnyVendor)) return false;
  TraceEvent(kOperation, name_, "not an NVIDIA adapter");
  return true;
}

bool D3D12CopyEngine::CreateD3D12DeviceAndCommandList() {
  constexpr const char* kOperation = "CreateD3D12DeviceAndCommandList";
  if (FAILED(GetDxgiApadter()) || ShouldUseFallback()) return false;
  if (!device_) {
    const HRESULT created =
        D3D12CreateDevice(adapter_.Get(), D3D_FEATURE_LEVEL_11_1, IID_ID3D12Device, device_.ReleaseAndGetVoidAddress());
    if (FAILED(created)) {
      CopyEngine::TraceFailure(kOperation, name_, created);
      return false;
    }
  }
  if (!queueManager_) {
    try {
      queueManager_ = std::make_shared<Direct3D12QueueManager>();
    } catch (const std::exception& error) {
      DVQ_TRACE(DVQ_ERROR, "%s (%s): %s", kOperation, name_.c_str(), error.what());
      return false;
    }
  }
  return SUCCEEDED(queueManager_->Init(name_, device_.Get(), tuning_, collections_, flags_));
}

bool D3D12CopyEngine::CreateD3D12Device(ID3D11Device* device) {
  return GetD3D11DeviceAndContext(device) && CreateD3D12DeviceAndCommandList();
}

bool D3D12CopyEngine::CreateD3D12DestinationTexture() {
  constexpr const char* kOperation = "CreateD3D12DestinationTexture";
  if (destination_) {
    // A destination shared through a creation record is laid out as the engine that made it laid it out.
    TraceEvent(kOperation, name_, "the destination is already there");
    if (destination_->GetDesc().Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
      destinationIsBuffer_ = true;
      rowPitch_ = static_cast<uint32_t>(BufferRowPitch(textureDescription_.Width));
    }
    return true;
  }
  if (!device_) {
    TraceFailure(kOperation, name_);
    return false;
  }
  if (flags_ & kFlagCreateDestination) {
    D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, 0, 0, kNodeMask, kNodeMask};
    D3D12_HEAP_FLAGS heapFlags = D3D12_HEAP_FLAG_SHARED;
    D3D12_RESOURCE_DESC description{};
    D3D12_RESOURCE_STATES initialState = D3D12_RESOURCE_STATE_COMMON;
    description.SampleDesc = {1, 0};
    description.DepthOrArraySize = 1;
    description.MipLevels = 1;
    if (flags_ & kFlagBufferDestination) {
      const uint64_t pitch = BufferRowPitch(textureDescription_.Width);
      const uint64_t size = pitch * textureDescription_.Height;
      destinationIsBuffer_ = true;
      // A row pitch or a size beyond 32 bits is no buffer the copies could address.
      if (pitch > UINT32_MAX || size > UINT32_MAX) {
        CopyEngine::TraceFailure(kOperation, name_, E_INVALIDARG);
        return false;
      }
      rowPitch_ = static_cast<uint32_t>(pitch);
      DVQ_TRACE(DVQ_INFO, "%s (%s): row pitch %u", kOperation, name_.c_str(), rowPitch_);
      heap.Type = D3D12_HEAP_TYPE_READBACK;
      heapFlags = D3D12_HEAP_FLAG_NONE;
      description.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
      description.Width = size;
      description.Height = 1;
      description.Format = DXGI_FORMAT_UNKNOWN;
      description.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
      initialState = D3D12_RESOURCE_STATE_COPY_DEST;
    } else {
      description.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
      description.Width = textureDescription_.Width;
      description.Height = textureDescription_.Height;
      description.Format = textureDescription_.Format;
      description.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
      description.Flags = D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS;
    }
    const HRESULT created =
        device_->CreateCommittedResource(&heap, heapFlags, &description, initialState, nullptr, IID_ID3D12Resource,
                                         destination_.ReleaseAndGetVoidAddress());
    if (FAILED(created)) {
      CopyEngine::TraceFailure(kOperation, name_, created);
      return false;
    }
    destinationCreated_ = true;
    return true;
  }
  if (!texture_) return true;
  if (!GetSharedHandle(texture_.Get(), textureHandle_)) {
    TraceFailure(kOperation, name_);
    return false;
  }
  const HRESULT opened =
      device_->OpenSharedHandle(textureHandle_.handle(), IID_ID3D12Resource, destination_.ReleaseAndGetVoidAddress());
  if (FAILED(opened)) {
    CopyEngine::TraceFailure(kOperation, name_, opened);
    return false;
  }
  destinationCreated_ = false;
  return true;
}

void D3D12CopyEngine::GetSharedParams(CopyEngineParams& params) const {
  params.flags = flags_;
  params.tuning = tuning_;
  params.adapter = adapter_;
  params.device = device_;
  params.queueManager = queueManager_;
  params.d3d11Fence = d3d11Fence_;
  params.destination = destination_;
  params.collections = queueManager_ ? queueManager_->GetSharedResourcesStateCollections() : StateCollections{};
}

void D3D12CopyEngine::Deinit(bool full) {
  if (mapped_) Unmap();
  queueManager_.reset();
  collections_ = StateCollections{};
  destination_.Reset();
  device_.Reset();
  textureHandle_.Close();
  usingD3D12_ = false;
  destinationCreated_ = false;
  destinationIsBuffer_ = false;
  rowPitch_ = 0;
  if (!full) return;
  d3d11Fence_.reset();
  texture_.Reset();
  context_.Reset();
  device5_.Reset();
  adapter_.Reset();
  initialised_ = false;
  flags_ = 0;
  textureDescription_ = D3D11_TEXTURE2D_DESC{};
  mapped_ = false;
  deviceLost_ = false;
  vendor_ = GpuVendor::Warp;
}

CopyEngineParams D3D12CopyEngine::GetSharedParams(ID3D11Device* device, uint32_t flags) {
  D3D12CopyEngine engine;
  engine.flags_ = flags;
  CopyEngineParams params;
  if (engine.GetD3D11DeviceAndContext(device) && engine.CreateD3D12DeviceAndCommandList()) {
    engine.GetSharedParams(params);
  }
  return params;
}

CopyEngineParams D3D12CopyEngine::GetSharedParams(ID3D12Device* device, uint32_t flags) {
  D3D12CopyEngine engine;
  engine.flags_ = flags;
  engine.device_ = device;
  CopyEngineParams params;
  if (device && engine.CreateD3D12DeviceAndCommandList()) engine.GetSharedParams(params);
  return params;
}

}  // namespace CopyEngine
