#pragma once
// Direct3D 12 on system memory. Each command queue runs what it is given later, in order, on a worker thread of its
// own, as a GPU would, so that fences and GPU waits are what orders work. Resources hold their bytes in memory:
// textures four bytes a pixel with rows of width x 4 bytes, buffers as given (a texture's further mip levels and
// array slices have states but no pixels). The stand-in refuses what a debug layer would and reports it
// (d3d_testing.h): a list that names a resource of another device, and, when a list is submitted, a barrier from a
// state the resource is not in or a copy or clear that finds its resource in another state than it needs. Resource
// states follow the runtime's rules: promotion from common on first use, and the decay back to common after each
// submission of resources used on a copy queue, buffers, simultaneous-access textures and promoted read states.

#include "com_ptr.h"
#include "d3dcommon.h"
#include "dxgi.h"

enum D3D12_COMMAND_LIST_TYPE : UINT {
  D3D12_COMMAND_LIST_TYPE_DIRECT = 0,
  D3D12_COMMAND_LIST_TYPE_BUNDLE = 1,
  D3D12_COMMAND_LIST_TYPE_COMPUTE = 2,
  D3D12_COMMAND_LIST_TYPE_COPY = 3,
};

inline constexpr UINT D3D12_COMMAND_QUEUE_PRIORITY_NORMAL = 0;
inline constexpr UINT D3D12_COMMAND_QUEUE_FLAG_NONE = 0;
inline constexpr UINT D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT = 1;

struct D3D12_COMMAND_QUEUE_DESC {
  D3D12_COMMAND_LIST_TYPE Type;
  INT Priority;
  UINT Flags;
  UINT NodeMask;
};

enum D3D12_HEAP_TYPE : UINT {
  D3D12_HEAP_TYPE_DEFAULT = 1,
  D3D12_HEAP_TYPE_UPLOAD = 2,
  D3D12_HEAP_TYPE_READBACK = 3,
};

struct D3D12_HEAP_PROPERTIES {
  D3D12_HEAP_TYPE Type;
  UINT CPUPageProperty;
  UINT MemoryPoolPreference;
  UINT CreationNodeMask;
  UINT VisibleNodeMask;
};

using D3D12_HEAP_FLAGS = UINT;
inline constexpr D3D12_HEAP_FLAGS D3D12_HEAP_FLAG_NONE = 0;
inline constexpr D3D12_HEAP_FLAGS D3D12_HEAP_FLAG_SHARED = 0x1;

enum D3D12_RESOURCE_DIMENSION : UINT {
  D3D12_RESOURCE_DIMENSION_UNKNOWN = 0,
  D3D12_RESOURCE_DIMENSION_BUFFER = 1,
  D3D12_RESOURCE_DIMENSION_TEXTURE2D = 3,
};

enum D3D12_TEXTURE_LAYOUT : UINT {
  D3D12_TEXTURE_LAYOUT_UNKNOWN = 0,
  D3D12_TEXTURE_LAYOUT_ROW_MAJOR = 1,
};

using D3D12_RESOURCE_FLAGS = UINT;
inline constexpr D3D12_RESOURCE_FLAGS D3D12_RESOURCE_FLAG_NONE = 0;
inline constexpr D3D12_RESOURCE_FLAGS D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET = 0x1;
inline constexpr D3D12_RESOURCE_FLAGS D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS = 0x20;

struct D3D12_RESOURCE_DESC {
  D3D12_RESOURCE_DIMENSION Dimension;
  UINT64 Alignment;
  UINT64 Width;
  UINT Height;
  UINT16 DepthOrArraySize;
  UINT16 MipLevels;
  DXGI_FORMAT Format;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D12_TEXTURE_LAYOUT Layout;
  D3D12_RESOURCE_FLAGS Flags;
};

using D3D12_RESOURCE_STATES = UINT;
inline constexpr D3D12_RESOURCE_STATES D3D12_RESOURCE_STATE_COMMON = 0;
inline constexpr D3D12_RESOURCE_STATES D3D12_RESOURCE_STATE_RENDER_TARGET = 0x4;
inline constexpr D3D12_RESOURCE_STATES D3D12_RESOURCE_STATE_COPY_DEST = 0x400;
inline constexpr D3D12_RESOURCE_STATES D3D12_RESOURCE_STATE_COPY_SOURCE = 0x800;

struct D3D12_SUBRESOURCE_FOOTPRINT {
  DXGI_FORMAT Format;
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT RowPitch;
};

struct D3D12_PLACED_SUBRESOURCE_FOOTPRINT {
  UINT64 Offset;
  D3D12_SUBRESOURCE_FOOTPRINT Footprint;
};

enum D3D12_TEXTURE_COPY_TYPE : UINT {
  D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX = 0,
  D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT = 1,
};

struct ID3D12Resource;

struct D3D12_TEXTURE_COPY_LOCATION {
  ID3D12Resource* pResource;
  D3D12_TEXTURE_COPY_TYPE Type;
  union {
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT PlacedFootprint;
    UINT SubresourceIndex;
  };
};

struct D3D12_BOX {
  UINT left;
  UINT top;
  UINT front;
  UINT right;
  UINT bottom;
  UINT back;
};

inline constexpr UINT D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES = 0xFFFFFFFF;

enum D3D12_RESOURCE_BARRIER_TYPE : UINT { D3D12_RESOURCE_BARRIER_TYPE_TRANSITION = 0 };
enum D3D12_RESOURCE_BARRIER_FLAGS : UINT { D3D12_RESOURCE_BARRIER_FLAG_NONE = 0 };

struct D3D12_RESOURCE_TRANSITION_BARRIER {
  ID3D12Resource* pResource;
  UINT Subresource;
  D3D12_RESOURCE_STATES StateBefore;
  D3D12_RESOURCE_STATES StateAfter;
};

struct D3D12_RESOURCE_BARRIER {
  D3D12_RESOURCE_BARRIER_TYPE Type;
  D3D12_RESOURCE_BARRIER_FLAGS Flags;
  union {
    D3D12_RESOURCE_TRANSITION_BARRIER Transition;
  };
};

enum D3D12_FENCE_FLAGS : UINT {
  D3D12_FENCE_FLAG_NONE = 0,
  D3D12_FENCE_FLAG_SHARED = 0x1,
};

struct D3D12_RANGE {
  SIZE_T Begin;
  SIZE_T End;
};

struct D3D12_CPU_DESCRIPTOR_HANDLE {
  SIZE_T ptr;
};

enum D3D12_DESCRIPTOR_HEAP_TYPE : UINT { D3D12_DESCRIPTOR_HEAP_TYPE_RTV = 2 };

struct D3D12_DESCRIPTOR_HEAP_DESC {
  D3D12_DESCRIPTOR_HEAP_TYPE Type;
  UINT NumDescriptors;
  UINT Flags;
  UINT NodeMask;
};

enum D3D12_FEATURE : UINT { D3D12_FEATURE_ARCHITECTURE = 1 };

struct D3D12_FEATURE_DATA_ARCHITECTURE {
  UINT NodeIndex;
  BOOL TileBasedRenderer;
  BOOL UMA;
  BOOL CacheCoherentUMA;
};

struct ID3D12Object : IUnknown {
  virtual HRESULT SetName(LPCWSTR name) = 0;
};

struct ID3D12DeviceChild : ID3D12Object {
  virtual HRESULT GetDevice(REFIID iid, void** device) = 0;
};

struct ID3D12Pageable : ID3D12DeviceChild {};

struct ID3D12Resource : ID3D12Pageable {
  // Buffers and readback or upload resources only; a null range reads everything.
  virtual HRESULT Map(UINT subresource, const D3D12_RANGE* readRange, void** data) = 0;
  virtual void Unmap(UINT subresource, const D3D12_RANGE* writtenRange) = 0;
  virtual D3D12_RESOURCE_DESC GetDesc() = 0;
  virtual HRESULT GetHeapProperties(D3D12_HEAP_PROPERTIES* properties, D3D12_HEAP_FLAGS* flags) = 0;
};

struct ID3D12Fence : ID3D12Pageable {
  virtual UINT64 GetCompletedValue() = 0;
  virtual HRESULT SetEventOnCompletion(UINT64 value, HANDLE event) = 0;
  virtual HRESULT Signal(UINT64 value) = 0;
};

struct ID3D12CommandAllocator : ID3D12Pageable {
  // Refused while a list recorded with it is still executing.
  virtual HRESULT Reset() = 0;
};

struct ID3D12PipelineState : ID3D12Pageable {};

struct ID3D12DescriptorHeap : ID3D12Pageable {
  virtual D3D12_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart() = 0;
};

struct ID3D12CommandList : ID3D12DeviceChild {
  virtual D3D12_COMMAND_LIST_TYPE GetType() = 0;
};

struct ID3D12GraphicsCommandList : ID3D12CommandList {
  // E_INVALIDARG when a command recorded since the last Reset was refused.
  virtual HRESULT Close() = 0;
  virtual HRESULT Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* state) = 0;
  virtual void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination, UINT x, UINT y, UINT z,
                                 const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX* sourceBox) = 0;
  virtual void ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) = 0;
  virtual void OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* targets, BOOL singleHandle,
                                  const D3D12_CPU_DESCRIPTOR_HANDLE* depthStencil) = 0;
  virtual void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE target, const float colour[4], UINT rectCount,
                                     const RECT* rects) = 0;
};

struct ID3D12CommandQueue : ID3D12Pageable {
  virtual void ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) = 0;
  virtual HRESULT Signal(ID3D12Fence* fence, UINT64 value) = 0;
  virtual HRESULT Wait(ID3D12Fence* fence, UINT64 value) = 0;
  virtual D3D12_COMMAND_QUEUE_DESC GetDesc() = 0;
};

struct ID3D12Device : ID3D12Object {
  virtual HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* description, REFIID iid, void** queue) = 0;
  virtual HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID iid, void** allocator) = 0;
  virtual HRESULT CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                    ID3D12PipelineState* state, REFIID iid, void** list) = 0;
  virtual HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* description, REFIID iid, void** heap) = 0;
  // Only the whole of subresource 0 of a texture; the view description must be null.
  virtual void CreateRenderTargetView(ID3D12Resource* resource, const void* description,
                                      D3D12_CPU_DESCRIPTOR_HANDLE target) = 0;
  virtual HRESULT CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) = 0;
  virtual HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS heapFlags,
                                          const D3D12_RESOURCE_DESC* description, D3D12_RESOURCE_STATES initialState,
                                          const void* clearValue, REFIID iid, void** resource) = 0;
  virtual HRESULT CreateFence(UINT64 initialValue, D3D12_FENCE_FLAGS flags, REFIID iid, void** fence) = 0;
  virtual HRESULT CreateSharedHandle(ID3D12DeviceChild* object, const SECURITY_ATTRIBUTES* attributes, DWORD access,
                                     LPCWSTR name, HANDLE* handle) = 0;
  virtual HRESULT OpenSharedHandle(HANDLE handle, REFIID iid, void** object) = 0;
  virtual HRESULT GetDeviceRemovedReason() = 0;
  virtual LUID GetAdapterLuid() = 0;
};

inline constexpr IID IID_ID3D12Object = Direct3DInterfaceId(0x1201);
inline constexpr IID IID_ID3D12DeviceChild = Direct3DInterfaceId(0x1202);
inline constexpr IID IID_ID3D12Resource = Direct3DInterfaceId(0x1203);
inline constexpr IID IID_ID3D12Fence = Direct3DInterfaceId(0x1204);
inline constexpr IID IID_ID3D12CommandAllocator = Direct3DInterfaceId(0x1205);
inline constexpr IID IID_ID3D12DescriptorHeap = Direct3DInterfaceId(0x1206);
inline constexpr IID IID_ID3D12CommandList = Direct3DInterfaceId(0x1207);
inline constexpr IID IID_ID3D12GraphicsCommandList = Direct3DInterfaceId(0x1208);
inline constexpr IID IID_ID3D12CommandQueue = Direct3DInterfaceId(0x1209);
inline constexpr IID IID_ID3D12Device = Direct3DInterfaceId(0x120A);
inline constexpr IID IID_ID3D12Pageable = Direct3DInterfaceId(0x120B);

VDQX_INTERFACE_ID(ID3D12Object, IID_ID3D12Object);
VDQX_INTERFACE_ID(ID3D12DeviceChild, IID_ID3D12DeviceChild);
VDQX_INTERFACE_ID(ID3D12Resource, IID_ID3D12Resource);
VDQX_INTERFACE_ID(ID3D12Fence, IID_ID3D12Fence);
VDQX_INTERFACE_ID(ID3D12CommandAllocator, IID_ID3D12CommandAllocator);
VDQX_INTERFACE_ID(ID3D12DescriptorHeap, IID_ID3D12DescriptorHeap);
VDQX_INTERFACE_ID(ID3D12CommandList, IID_ID3D12CommandList);
VDQX_INTERFACE_ID(ID3D12GraphicsCommandList, IID_ID3D12GraphicsCommandList);
VDQX_INTERFACE_ID(ID3D12CommandQueue, IID_ID3D12CommandQueue);
VDQX_INTERFACE_ID(ID3D12Device, IID_ID3D12Device);

extern "C" {
// A device on the adapter (null: the machine's first one) when it offers the feature level; 12_0 at most.
VDQX_PLATFORM_API HRESULT D3D12CreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL minimumLevel, REFIID iid,
                                            void** device);
}
