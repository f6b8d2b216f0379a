/*
 * Creates the Direct3D 11 device and the textures, queries and fences that belong to it, and
 * shares textures and fences by handle. D3D11CreateDevice picks an adapter and builds the device,
 * whose methods then make the children. Each child takes a reference on the device in its
 * constructor and drops it in its destructor. Pixels and fence values live in separately shared
 * state, so several objects can stand for the same texture memory or fence. The creating calls ask
 * InjectedFailure under their own name, after clearing their outputs, and return the error it
 * supplies.
 */
#include <cstring>

#include "d3d11_objects.h"
#include "win32/handles.h"

namespace d3d {

namespace {

// The row copies count a fixed number of bytes per pixel, so a format of another size must not get
// past CreateTexture2D.
bool IsFourBytePixels(DXGI_FORMAT format) {
  return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM;
}

// Largest side the stand-in gives a texture, as the hardware limit of Direct3D 11.
constexpr UINT kMaxTextureSide = 16384;

}  // namespace

// The cast is checked at run time, so a resource of another implementation gives null instead of
// being misread.
Texture11* AsTexture11(ID3D11Resource* resource) {
  return resource ? dynamic_cast<Texture11*>(resource) : nullptr;
}

Texture11::Texture11(Device11* device, const D3D11_TEXTURE2D_DESC& description,
                     std::shared_ptr<ResourceStorage> storage)
    : device_(device), description_(description), storage_(std::move(storage)) {
  device_->AddRef();
}

Texture11::~Texture11() {
  device_->Release();
}

HRESULT Texture11::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // The texture has two COM bases at different addresses. The cast picks the DXGI one; a plain
  // this stored through void** would hand out the wrong method table.
  if (iid == IID_IDXGIResource || iid == IID_IDXGIResource1 || iid == IID_IDXGIObject) {
    *object = static_cast<IDXGIResource1*>(this);
    AddRef();
    return S_OK;
  }
  // IUnknown is answered from the Direct3D side whichever interface was asked, so the object keeps
  // one COM identity.
  return QueryFor(static_cast<ID3D11Texture2D*>(this), iid, object, IID_ID3D11DeviceChild, IID_ID3D11Resource,
                  IID_ID3D11Texture2D);
}

void Texture11::GetDevice(ID3D11Device** device) {
  device_->AddRef();
  *device = device_;
}

HRESULT Texture11::GetParent(REFIID iid, void** parent) {
  // The DXGI parent of a texture is its device, reached by whichever interface the caller names.
  return device_->QueryInterface(iid, parent);
}

HRESULT Texture11::GetSharedHandle(HANDLE* handle) {
  if (!handle) return E_INVALIDARG;
  *handle = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("IDXGIResource::GetSharedHandle", injected)) return injected;
  // Only a texture created with the legacy sharing flag has such a handle; the NT-handle flag
  // alone is not enough.
  if (!(description_.MiscFlags & D3D11_RESOURCE_MISC_SHARED)) return E_INVALIDARG;
  *handle = LegacyHandle(storage_);
  return S_OK;
}

HRESULT Texture11::CreateSharedHandle(const SECURITY_ATTRIBUTES*, DWORD, LPCWSTR name, HANDLE* handle) {
  if (!handle) return E_INVALIDARG;
  *handle = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("IDXGIResource1::CreateSharedHandle", injected)) return injected;
  // Named handles are refused, so a shared texture can be reached through its handle value only.
  if (name || !(description_.MiscFlags & D3D11_RESOURCE_MISC_SHARED_NTHANDLE)) return E_INVALIDARG;
  *handle = ShareStorage(storage_);
  // A null handle from ShareStorage is reported as lack of memory.
  return *handle ? S_OK : E_OUTOFMEMORY;
}

DeviceCore& Texture11::Core() {
  return device_->Core();
}

Query11::Query11(Device11* device) : device_(device) {
  device_->AddRef();
}
Query11::~Query11() {
  device_->Release();
}
void Query11::GetDevice(ID3D11Device** device) {
  device_->AddRef();
  *device = device_;
}
DeviceCore& Query11::Core() {
  return device_->Core();
}

// The state may be new, from CreateFence, or already used by other fences, from OpenSharedFence.
Fence11::Fence11(Device11* device, std::shared_ptr<FenceState> state, bool shareable)
    : device_(device), state_(std::move(state)), shareable_(shareable) {
  device_->AddRef();
}
Fence11::~Fence11() {
  device_->Release();
}
void Fence11::GetDevice(ID3D11Device** device) {
  device_->AddRef();
  *device = device_;
}
HRESULT Fence11::CreateSharedHandle(const SECURITY_ATTRIBUTES*, DWORD, LPCWSTR name, HANDLE* handle) {
  if (!handle) return E_INVALIDARG;
  *handle = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D11Fence::CreateSharedHandle", injected)) return injected;
  // Sharing must have been asked for at creation; a fence that was itself opened from a handle
  // always qualifies.
  if (name || !shareable_) return E_INVALIDARG;
  *handle = ShareFence(state_);
  return *handle ? S_OK : E_OUTOFMEMORY;
}
UINT64 Fence11::GetCompletedValue() {
  return state_->Completed();
}
HRESULT Fence11::SetEventOnCompletion(UINT64 value, HANDLE event) {
  if (!event) return E_INVALIDARG;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D11Fence::SetEventOnCompletion", injected)) return injected;
  state_->SetEventOnCompletion(value, event);
  return S_OK;
}
DeviceCore& Fence11::Core() {
  return device_->Core();
}

HRESULT Multithread11::QueryInterface(REFIID iid, void** object) {
  // Its own interface is answered here and everything else goes to the device, IUnknown included,
  // so both show the same identity. Forwarding this one as well would recurse, since the device
  // sends it back here.
  if (iid == IID_ID3D11Multithread) return QueryFor(this, iid, object, IID_ID3D11Multithread);
  return device_->QueryInterface(iid, object);
}

ULONG Multithread11::AddRef() {
  return device_->AddRef();
}

ULONG Multithread11::Release() {
  return device_->Release();
}

Device11::Device11(win32::ComPtr<IDXGIAdapter> adapter, const DeviceFeaturesNow& features)
    : adapter_(std::move(adapter)), features_(features) {}

Device11::~Device11() = default;

HRESULT Device11::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IDXGIDevice || iid == IID_IDXGIObject) {
    *object = static_cast<IDXGIDevice*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_ID3D11Multithread) {
    // This interface can be made to fail on its own, so that callers meet a device without
    // multithread protection.
    HRESULT injected = S_OK;
    if (InjectedFailure("ID3D11Device::QueryInterface<ID3D11Multithread>", injected)) {
      *object = nullptr;
      return injected;
    }
    return multithread_.QueryInterface(iid, object);
  }
  // Hidden when the device was created without the feature; QueryFor below would grant it.
  if (iid == IID_ID3D11Device5 && !features_.device5) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  return QueryFor(static_cast<ID3D11Device5*>(this), iid, object, IID_ID3D11Device, IID_ID3D11Device5);
}

HRESULT Device11::CreateTexture2D(const D3D11_TEXTURE2D_DESC* description, const D3D11_SUBRESOURCE_DATA* initial,
                                  ID3D11Texture2D** texture) {
  if (!description || !texture) return E_INVALIDARG;
  *texture = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D11Device::CreateTexture2D", injected)) return injected;
  if (core_->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  // The checks and the texture use this adjusted copy, so a request with MipLevels 0 is later
  // reported by GetDesc as 1.
  D3D11_TEXTURE2D_DESC made = *description;
  if (made.MipLevels == 0) made.MipLevels = 1;
  // Sides run from 1 to 16384: 16384x1 is accepted, 16385x1 and 0x1 are not. One mip level, one
  // slice and one sample are the only layout.
  if (made.Width == 0 || made.Height == 0 || made.Width > kMaxTextureSide || made.Height > kMaxTextureSide ||
      made.MipLevels != 1 || made.ArraySize != 1 || made.SampleDesc.Count != 1 || !IsFourBytePixels(made.Format)) {
    return E_INVALIDARG;
  }
  auto storage = std::make_shared<ResourceStorage>();
  storage->width = made.Width;
  storage->height = made.Height;
  storage->format = made.Format;
  storage->miscFlags = made.MiscFlags;
  storage->heapType = 1;  // default heap, as Direct3D 12 sees it
  // Zero filled, so a texture made without initial data reads as zeros. The size is computed in
  // size_t to avoid 32-bit overflow.
  storage->bytes.assign(size_t{storage->RowPitch()} * made.Height, 0);
  if (initial && initial->pSysMem) {
    const auto* const from = static_cast<const uint8_t*>(initial->pSysMem);
    // Copied row by row because the caller's pitch may exceed the storage's. Each source row must
    // supply a full RowPitch() of bytes.
    for (UINT row = 0; row < made.Height; ++row) {
      std::memcpy(storage->bytes.data() + size_t{row} * storage->RowPitch(), from + size_t{row} * initial->SysMemPitch,
                  storage->RowPitch());
    }
  }
  *texture = new Texture11(this, made, std::move(storage));
  return S_OK;
}

HRESULT Device11::CreateQuery(const D3D11_QUERY_DESC* description, ID3D11Query** query) {
  if (!description || !query) return E_INVALIDARG;
  *query = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D11Device::CreateQuery", injected)) return injected;
  // Only event queries exist, the kind that End and GetData on the context serve.
  if (description->Query != D3D11_QUERY_EVENT) return E_INVALIDARG;
  *query = new Query11(this);
  return S_OK;
}

void Device11::GetImmediateContext(ID3D11DeviceContext** context) {
  // This raises the device's count, so the caller's release of the context balances it.
  context_.AddRef();
  *context = &context_;
}

HRESULT Device11::CreateFence(UINT64 initialValue, D3D11_FENCE_FLAG flags, REFIID iid, void** fence) {
  if (!fence) return E_INVALIDARG;
  *fence = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D11Device5::CreateFence", injected)) return injected;
  if (core_->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
  auto state = std::make_shared<FenceState>(initialValue);
  core_->AddFence(state);
  auto* const made = new Fence11(this, std::move(state), (flags & D3D11_FENCE_FLAG_SHARED) != 0);
  // The query adds the caller's reference and the release drops the one from creation. If the
  // interface is refused, that release destroys the fence and the output stays null.
  const HRESULT result = made->QueryInterface(iid, fence);
  made->Release();
  return result;
}

HRESULT Device11::OpenSharedFence(HANDLE handle, REFIID iid, void** fence) {
  if (!fence) return E_INVALIDARG;
  *fence = nullptr;
  HRESULT injected = S_OK;
  if (InjectedFailure("ID3D11Device5::OpenSharedFence", injected)) return injected;
  // The handle may name a shared texture instead, so both the lookup and its fence are tested.
  const std::shared_ptr<SharedObject> shared = LookupShared(handle);
  if (!shared || !shared->fence) return E_INVALIDARG;
  // The new object uses the same FenceState as the fence that was shared, so a signal through
  // either is seen by both.
  auto* const made = new Fence11(this, shared->fence, true);
  const HRESULT result = made->QueryInterface(iid, fence);
  made->Release();
  return result;
}

HRESULT Device11::GetAdapter(IDXGIAdapter** adapter) {
  if (!adapter) return E_INVALIDARG;
  HRESULT injected = S_OK;
  if (InjectedFailure("IDXGIDevice::GetAdapter", injected)) {
    *adapter = nullptr;
    return injected;
  }
  adapter_->AddRef();
  *adapter = adapter_.Get();
  return S_OK;
}

}  // namespace d3d

namespace {

// Gives null when no factory can be made or no adapter is listed; D3D11CreateDevice turns that
// into DXGI_ERROR_NOT_FOUND.
win32::ComPtr<IDXGIAdapter> FirstAdapter() {
  win32::ComPtr<IDXGIFactory> factory;
  if (FAILED(CreateDXGIFactory(IID_IDXGIFactory, factory.ReleaseAndGetVoidAddress()))) return nullptr;
  win32::ComPtr<IDXGIAdapter> adapter;
  factory->EnumAdapters(0, adapter.ReleaseAndGetAddressOf());
  return adapter;
}

}  // namespace

extern "C" HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*,
                                     UINT, UINT, ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                     ID3D11DeviceContext** context) {
  if (device) *device = nullptr;
  if (context) *context = nullptr;
  HRESULT injected = S_OK;
  if (d3d::InjectedFailure("D3D11CreateDevice", injected)) return injected;
  win32::ComPtr<IDXGIAdapter> chosen = adapter ? win32::ComPtr<IDXGIAdapter>(adapter) : FirstAdapter();
  if (!chosen) return DXGI_ERROR_NOT_FOUND;
  auto* const made = new d3d::Device11(std::move(chosen), d3d::CurrentDeviceFeatures());
  // Reported whatever levels the caller listed; the list is not read.
  if (featureLevel) *featureLevel = D3D_FEATURE_LEVEL_11_1;
  // Must come before the release below. The device starts with one reference and the context adds
  // a second. If only the context was wanted, the release leaves one and the device lives on; if
  // neither was, it falls to zero and the device is destroyed.
  if (context) made->GetImmediateContext(context);
  if (device) {
    *device = made;
  } else {
    made->Release();
  }
  return S_OK;
}
