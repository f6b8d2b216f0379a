/*
 * Declares the device, its immediate context, its multithread lock and its textures, queries and
 * fences. The device contains the context and the lock as members, while the other objects are
 * allocated separately and point back to it. Work flows from the context into its GpuTimeline and
 * acts on state held by shared pointers: pixel storage, query flags and fence states. Each
 * StandInObject reaches the device's DeviceCore through Core(), where the removed state is asked
 * for.
 */
#pragma once
// The Direct3D 11 objects of the stand-in. The immediate context shares the device's reference count (it is part of
// the device); every other child keeps its device alive.

#include <atomic>
#include <memory>
#include <mutex>

#include "com_query.h"
#include "d3d11.h"
#include "device_core.h"
#include "gpu_timeline.h"
#include "resource_storage.h"

namespace d3d {

using dxgi::QueryFor;

// The children hold pointers to the device, whose full definition must come last because it
// contains two of them by value.
class Device11;

// Joins the Direct3D 11 texture and its DXGI sharing face in one object. The pixels are in the
// shared storage, so they outlive the texture while queued work or another holder still uses them.
class Texture11 final : public win32::ComObject<ID3D11Texture2D>, public IDXGIResource1, public StandInObject {
 public:
  Texture11(Device11* device, const D3D11_TEXTURE2D_DESC& description, std::shared_ptr<ResourceStorage> storage);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  // Both bases bring their own IUnknown. These overrides send both to a single count, so a
  // reference taken through one interface can be released through the other.
  ULONG AddRef() override { return ComObject::AddRef(); }
  ULONG Release() override { return ComObject::Release(); }
  void GetDevice(ID3D11Device** device) override;
  void GetDesc(D3D11_TEXTURE2D_DESC* description) override { *description = description_; }
  HRESULT GetParent(REFIID iid, void** parent) override;
  HRESULT GetSharedHandle(HANDLE* handle) override;
  HRESULT CreateSharedHandle(const SECURITY_ATTRIBUTES* attributes, DWORD access, LPCWSTR name,
                             HANDLE* handle) override;
  DeviceCore& Core() override;

  const std::shared_ptr<ResourceStorage>& Storage() const { return storage_; }
  const D3D11_TEXTURE2D_DESC& Description() const { return description_; }

 private:
  // Private, so the object can neither live on the stack nor be deleted by callers; it goes
  // through Release.
  ~Texture11() override;

  // A plain pointer, but counted: the constructor adds a reference and the destructor releases it.
  Device11* const device_;
  // The description as adjusted at creation, which may differ from the one the caller passed.
  const D3D11_TEXTURE2D_DESC description_;
  const std::shared_ptr<ResourceStorage> storage_;
};

// An event query. The context's End clears the flag and queues the work that sets it; GetData
// reads it without waiting.
class Query11 final : public win32::ComObject<ID3D11Query>, public StandInObject {
 public:
  explicit Query11(Device11* device);
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_ID3D11DeviceChild, IID_ID3D11Query);
  }
  void GetDevice(ID3D11Device** device) override;
  DeviceCore& Core() override;

  // Set by the GPU when it passes the query's End; shared with the work that sets it.
  std::shared_ptr<std::atomic<bool>> passed = std::make_shared<std::atomic<bool>>(true);

 private:
  ~Query11() override;
  Device11* const device_;
};

// A thin COM object over a FenceState. Several of them, even on different devices, may share one
// state, so the value lives there and not here.
class Fence11 final : public win32::ComObject<ID3D11Fence>, public StandInObject {
 public:
  Fence11(Device11* device, std::shared_ptr<FenceState> state, bool shareable);
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_ID3D11DeviceChild, IID_ID3D11Fence);
  }
  void GetDevice(ID3D11Device** device) override;
  HRESULT CreateSharedHandle(const SECURITY_ATTRIBUTES* attributes, DWORD access, LPCWSTR name,
                             HANDLE* handle) override;
  UINT64 GetCompletedValue() override;
  HRESULT SetEventOnCompletion(UINT64 value, HANDLE event) override;
  DeviceCore& Core() override;

  const std::shared_ptr<FenceState>& State() const { return state_; }

 private:
  ~Fence11() override;
  Device11* const device_;
  const std::shared_ptr<FenceState> state_;
  // Whether CreateSharedHandle may succeed; fixed at creation.
  const bool shareable_;
};

// The immediate context, which lives inside its Device11 and is never deleted on its own.
class Context11 final : public ID3D11DeviceContext4, public StandInObject {
 public:
  explicit Context11(Device11* device) : device_(device) {}

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  void GetDevice(ID3D11Device** device) override;
  void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                             ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* sourceBox) override;
  void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                         UINT rowPitch, UINT depthPitch) override;
  HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
              D3D11_MAPPED_SUBRESOURCE* mapped) override;
  void Unmap(ID3D11Resource* resource, UINT subresource) override;
  void End(ID3D11Asynchronous* query) override;
  HRESULT GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags) override;
  // Nothing to do: calls hand their work to the timeline at once and no batch is kept back.
  void Flush() override {}
  HRESULT Signal(ID3D11Fence* fence, UINT64 value) override;
  HRESULT Wait(ID3D11Fence* fence, UINT64 value) override;
  DeviceCore& Core() override;
  GpuTimeline* Timeline() override { return &timeline_; }

 private:
  // Not counted: the device owns this object, and a reference back would keep the device alive
  // forever.
  Device11* const device_;
  // One timeline for each device, since a device has one context.
  GpuTimeline timeline_;
};

// Part of the device, like the immediate context.
class Multithread11 final : public ID3D11Multithread {
 public:
  explicit Multithread11(Device11* device) : device_(device) {}

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // Locks whether or not protection is switched on; the flag below is just remembered and
  // reported.
  void Enter() override { lock_.lock(); }
  void Leave() override { lock_.unlock(); }
  // Returns the earlier setting, as the exchange yields it: on a new device a first call with TRUE
  // returns FALSE, and a second returns TRUE.
  BOOL SetMultithreadProtected(BOOL protect) override { return protected_.exchange(protect != FALSE) ? TRUE : FALSE; }
  BOOL GetMultithreadProtected() override { return protected_ ? TRUE : FALSE; }

 private:
  Device11* const device_;
  // Recursive, so a thread that already holds the lock may Enter again; it must Leave as many
  // times.
  std::recursive_mutex lock_;
  std::atomic<bool> protected_{false};
};

// The root object: its count covers itself, the context and the lock, and each texture, query and
// fence holds one reference. It is destroyed only when the last of these is gone.
class Device11 final : public win32::ComObject<ID3D11Device5>, public IDXGIDevice, public StandInObject {
 public:
  Device11(win32::ComPtr<IDXGIAdapter> adapter, const DeviceFeaturesNow& features);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  // One count for both the Direct3D and the DXGI base, as in Texture11.
  ULONG AddRef() override { return ComObject::AddRef(); }
  ULONG Release() override { return ComObject::Release(); }
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* description, const D3D11_SUBRESOURCE_DATA* initial,
                          ID3D11Texture2D** texture) override;
  HRESULT CreateQuery(const D3D11_QUERY_DESC* description, ID3D11Query** query) override;
  void GetImmediateContext(ID3D11DeviceContext** context) override;
  // The same removed state that makes Map, Signal and CreateTexture2D fail.
  HRESULT GetDeviceRemovedReason() override { return core_->Removed() ? DXGI_ERROR_DEVICE_REMOVED : S_OK; }
  HRESULT CreateFence(UINT64 initialValue, D3D11_FENCE_FLAG flags, REFIID iid, void** fence) override;
  HRESULT OpenSharedFence(HANDLE handle, REFIID iid, void** fence) override;
  // The DXGI parent of a device is its adapter.
  HRESULT GetParent(REFIID iid, void** parent) override { return adapter_->QueryInterface(iid, parent); }
  HRESULT GetAdapter(IDXGIAdapter** adapter) override;
  DeviceCore& Core() override { return *core_; }

  bool HasContext4() const { return features_.context4; }
  ID3D11Multithread* Multithread() { return &multithread_; }

 private:
  ~Device11() override;

  const win32::ComPtr<IDXGIAdapter> adapter_;
  // Taken once at creation, so the interfaces a device offers do not change during its life.
  const DeviceFeaturesNow features_;
  // Declared before the context, so it still exists while the context's timeline shuts down:
  // members are destroyed in reverse order.
  const std::shared_ptr<DeviceCore> core_ = std::make_shared<DeviceCore>();
  // The device is still under construction here, so the constructor may store the pointer but must
  // not call through it.
  Multithread11 multithread_{this};
  // Last, so that its worker stops before the rest goes.
  Context11 context_{this};
};

// Null for a null resource or one that is not a Texture11; callers must test the result.
Texture11* AsTexture11(ID3D11Resource* resource);

}  // namespace d3d
