#pragma once
// The Direct3D 12 objects of the stand-in. Every child keeps its device alive. A command list records work as
// closures over the storages it touches, and the resource states that the work needs and leaves; a queue checks the
// states when the list is submitted, as a debug layer does, and runs the work on its timeline.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "com_query.h"
#include "d3d12.h"
#include "device_core.h"
#include "gpu_timeline.h"
#include "resource_storage.h"

namespace d3d {

using dxgi::QueryFor;

class Device12;

// The parts of a child that every kind repeats: its device, its name, its stand-in face.
template <typename Interface>
class Child12 : public win32::ComObject<Interface>, public StandInObject {
 public:
  explicit Child12(Device12* device);
  HRESULT SetName(LPCWSTR name) override {
    name_ = name ? name : u"";
    return S_OK;
  }
  HRESULT GetDevice(REFIID iid, void** device) override;
  DeviceCore& Core() override;
  Device12* Device() const { return device_; }
  const std::u16string& Name() const { return name_; }

 protected:
  ~Child12() override;

 private:
  Device12* const device_;
  std::u16string name_;
};

// The states of one resource object's subresources as the work submitted so far leaves them. Each resource object
// has its own, also when several name one storage (a resource opened again by handle starts in the common state).
struct ResourceStates {
  std::vector<D3D12_RESOURCE_STATES> states;  // guarded by SubmissionMutex()
  // Buffers and simultaneous-access textures are promoted from common to any state on first use, and go back to
  // common after every submission that uses them.
  bool promotesToAnyState = false;
  // Readback and upload resources keep the state they were made in.
  bool fixedState = false;
};

// Guards the states of every resource: submissions change them one list at a time.
std::mutex& SubmissionMutex();

class Resource12 final : public Child12<ID3D12Resource> {
 public:
  Resource12(Device12* device, std::shared_ptr<ResourceStorage> storage, const D3D12_RESOURCE_DESC& description,
             D3D12_RESOURCE_STATES initialState);
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_ID3D12Object, IID_ID3D12DeviceChild, IID_ID3D12Pageable, IID_ID3D12Resource);
  }
  HRESULT Map(UINT subresource, const D3D12_RANGE* readRange, void** data) override;
  void Unmap(UINT, const D3D12_RANGE*) override {}
  D3D12_RESOURCE_DESC GetDesc() override { return description_; }
  HRESULT GetHeapProperties(D3D12_HEAP_PROPERTIES* properties, D3D12_HEAP_FLAGS* flags) override;

  const std::shared_ptr<ResourceStorage>& Storage() const { return storage_; }
  // Submitted work that uses this object; it must not go before that work has run.
  const std::shared_ptr<std::atomic<int>>& Uses() const { return uses_; }
  const std::shared_ptr<ResourceStates>& States() const { return states_; }
  // Mip levels times array slices; 1 for a buffer.
  UINT SubresourceCount() const { return subresources_; }

 private:
  ~Resource12() override;
  const std::shared_ptr<ResourceStorage> storage_;
  const D3D12_RESOURCE_DESC description_;
  const std::shared_ptr<std::atomic<int>> uses_ = std::make_shared<std::atomic<int>>(0);
  const std::shared_ptr<ResourceStates> states_ = std::make_shared<ResourceStates>();
  const UINT subresources_;
};

class Fence12 final : public Child12<ID3D12Fence> {
 public:
  Fence12(Device12* device, std::shared_ptr<FenceState> state, bool shareable);
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_ID3D12Object, IID_ID3D12DeviceChild, IID_ID3D12Pageable, IID_ID3D12Fence);
  }
  UINT64 GetCompletedValue() override { return state_->Completed(); }
  HRESULT SetEventOnCompletion(UINT64 value, HANDLE event) override;
  HRESULT Signal(UINT64 value) override;
  const std::shared_ptr<FenceState>& State() const { return state_; }
  bool Shareable() const { return shareable_; }

 private:
  const std::shared_ptr<FenceState> state_;
  const bool shareable_;
};

class Allocator12 final : public Child12<ID3D12CommandAllocator> {
 public:
  Allocator12(Device12* device, D3D12_COMMAND_LIST_TYPE type) : Child12(device), type_(type) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_ID3D12Object, IID_ID3D12DeviceChild, IID_ID3D12Pageable,
                    IID_ID3D12CommandAllocator);
  }
  HRESULT Reset() override;
  D3D12_COMMAND_LIST_TYPE Type() const { return type_; }
  // Lists recorded with this allocator that the GPU has not finished.
  const std::shared_ptr<std::atomic<int>>& InFlight() const { return inFlight_; }
  int recording = 0;  // open lists recording with it

 private:
  const D3D12_COMMAND_LIST_TYPE type_;
  const std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
};

class DescriptorHeap12 final : public Child12<ID3D12DescriptorHeap> {
 public:
  DescriptorHeap12(Device12* device, SIZE_T start) : Child12(device), start_(start) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_ID3D12Object, IID_ID3D12DeviceChild, IID_ID3D12Pageable,
                    IID_ID3D12DescriptorHeap);
  }
  D3D12_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart() override { return {start_}; }

 private:
  const SIZE_T start_;
};

// What a recorded command needs of a resource's states, in recording order: a barrier from one state to another, or
// an access that needs a state (reached from common by promotion where the resource allows it).
struct StateStep {
  std::shared_ptr<ResourceStates> resource;
  UINT subresource = 0;  // or D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES for a barrier
  bool barrier = false;
  D3D12_RESOURCE_STATES before = 0;  // barrier only
  D3D12_RESOURCE_STATES state = 0;   // the barrier's new state, or the state the access needs
  const char* command = "";
  const char* role = "";  // of the resource in the command, for the report
};

class CommandList12 final : public Child12<ID3D12GraphicsCommandList> {
 public:
  CommandList12(Device12* device, D3D12_COMMAND_LIST_TYPE type, Allocator12* allocator);
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_ID3D12Object, IID_ID3D12DeviceChild, IID_ID3D12CommandList,
                    IID_ID3D12GraphicsCommandList);
  }
  D3D12_COMMAND_LIST_TYPE GetType() override { return type_; }
  HRESULT Close() override;
  HRESULT Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* state) override;
  void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination, UINT x, UINT y, UINT z,
                         const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX* sourceBox) override;
  void ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) override;
  void OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* targets, BOOL singleHandle,
                          const D3D12_CPU_DESCRIPTOR_HANDLE* depthStencil) override;
  void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE target, const float colour[4], UINT rectCount,
                             const RECT* rects) override;

  bool Closed() const { return !open_; }
  bool Refused() const { return refused_; }
  // What the queue runs, with the counters it raises until the work is done, and the states it checks first.
  std::vector<std::function<void()>> commands;
  std::vector<std::shared_ptr<std::atomic<int>>> uses;
  std::vector<StateStep> stateSteps;
  Allocator12* allocator = nullptr;

 private:
  ~CommandList12() override;
  bool Recording(const char* command);
  void Refuse(const char* command, const char* why);
  void Access(const char* command, const char* role, Resource12* resource, UINT subresource,
              D3D12_RESOURCE_STATES state);

  const D3D12_COMMAND_LIST_TYPE type_;
  bool open_ = true;
  bool refused_ = false;
};

class Queue12 final : public Child12<ID3D12CommandQueue> {
 public:
  Queue12(Device12* device, const D3D12_COMMAND_QUEUE_DESC& description) : Child12(device), description_(description) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_ID3D12Object, IID_ID3D12DeviceChild, IID_ID3D12Pageable,
                    IID_ID3D12CommandQueue);
  }
  void ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) override;
  HRESULT Signal(ID3D12Fence* fence, UINT64 value) override;
  HRESULT Wait(ID3D12Fence* fence, UINT64 value) override;
  D3D12_COMMAND_QUEUE_DESC GetDesc() override { return description_; }
  GpuTimeline* Timeline() override { return &timeline_; }

 private:
  // Plays the list's state steps against the states that earlier submissions left. False, with the refusal
  // reported and no state changed, when a debug layer would refuse the list; otherwise the states become what the
  // list leaves, after the decay to common that follows a submission.
  bool ApplyStates(const CommandList12& list);

  const D3D12_COMMAND_QUEUE_DESC description_;
  GpuTimeline timeline_;
};

class Device12 final : public win32::ComObject<ID3D12Device>, public StandInObject {
 public:
  Device12(LUID luid, bool uma) : luid_(luid), uma_(uma) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFor(this, iid, object, IID_ID3D12Object, IID_ID3D12Device);
  }
  HRESULT SetName(LPCWSTR) override { return S_OK; }
  HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* description, REFIID iid, void** queue) override;
  HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID iid, void** allocator) override;
  HRESULT CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                            ID3D12PipelineState* state, REFIID iid, void** list) override;
  HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* description, REFIID iid, void** heap) override;
  void CreateRenderTargetView(ID3D12Resource* resource, const void* description,
                              D3D12_CPU_DESCRIPTOR_HANDLE target) override;
  HRESULT CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) override;
  HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS heapFlags,
                                  const D3D12_RESOURCE_DESC* description, D3D12_RESOURCE_STATES initialState,
                                  const void* clearValue, REFIID iid, void** resource) override;
  HRESULT CreateFence(UINT64 initialValue, D3D12_FENCE_FLAGS flags, REFIID iid, void** fence) override;
  HRESULT CreateSharedHandle(ID3D12DeviceChild* object, const SECURITY_ATTRIBUTES* attributes, DWORD access,
                             LPCWSTR name, HANDLE* handle) override;
  HRESULT OpenSharedHandle(HANDLE handle, REFIID iid, void** object) override;
  HRESULT GetDeviceRemovedReason() override { return core_->Removed() ? DXGI_ERROR_DEVICE_REMOVED : S_OK; }
  LUID GetAdapterLuid() override { return luid_; }
  DeviceCore& Core() override { return *core_; }

  // The texture bound to a render-target descriptor; empty when none is.
  struct RenderTargetView {
    std::shared_ptr<ResourceStorage> storage;
    std::shared_ptr<ResourceStates> states;
  };
  RenderTargetView RenderTarget(SIZE_T descriptor) const;

 private:
  ~Device12() override = default;
  const LUID luid_;
  const bool uma_;
  const std::shared_ptr<DeviceCore> core_ = std::make_shared<DeviceCore>();
  mutable std::mutex descriptorMutex_;
  SIZE_T nextDescriptor_ = 0x10000;
  struct BoundTarget {
    SIZE_T descriptor;
    std::weak_ptr<ResourceStorage> storage;
    std::weak_ptr<ResourceStates> states;
  };
  std::vector<BoundTarget> renderTargets_;
};

template <typename Interface>
Child12<Interface>::Child12(Device12* device) : device_(device) {
  device_->AddRef();
}
template <typename Interface>
Child12<Interface>::~Child12() {
  device_->Release();
}
template <typename Interface>
HRESULT Child12<Interface>::GetDevice(REFIID iid, void** device) {
  return device_->QueryInterface(iid, device);
}
template <typename Interface>
DeviceCore& Child12<Interface>::Core() {
  return device_->Core();
}

template <typename T, typename Interface>
T* As12(Interface* object) {
  return object ? dynamic_cast<T*>(object) : nullptr;
}

}  // namespace d3d
