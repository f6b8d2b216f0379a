#pragma once
// Direct3D 11 (with the 11.4 fences) on system memory. A device belongs to one DXGI adapter; its immediate context
// runs what it is given later, in order, on a worker thread of its own, as a GPU would. Textures hold four bytes a
// pixel with rows of width x 4 bytes. A Map for reading waits for the context's work, as it does on a GPU; the
// levels between ID3D11Device and ID3D11Device5 (and between the contexts) are not offered.

#include "com_ptr.h"
#include "d3dcommon.h"
#include "dxgi.h"

inline constexpr UINT D3D11_SDK_VERSION = 7;
inline constexpr UINT D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20;
inline constexpr UINT D3D11_CREATE_DEVICE_VIDEO_SUPPORT = 0x800;

enum D3D11_USAGE : UINT {
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3,
};

inline constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;
inline constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
inline constexpr UINT D3D11_CPU_ACCESS_WRITE = 0x10000;
inline constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;
inline constexpr UINT D3D11_RESOURCE_MISC_SHARED = 0x2;
inline constexpr UINT D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX = 0x100;
inline constexpr UINT D3D11_RESOURCE_MISC_SHARED_NTHANDLE = 0x800;

struct D3D11_TEXTURE2D_DESC {
  UINT Width;
  UINT Height;
  UINT MipLevels;
  UINT ArraySize;
  DXGI_FORMAT Format;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

struct D3D11_BOX {
  UINT left;
  UINT top;
  UINT front;
  UINT right;
  UINT bottom;
  UINT back;
};

struct D3D11_SUBRESOURCE_DATA {
  const void* pSysMem;
  UINT SysMemPitch;
  UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE {
  void* pData;
  UINT RowPitch;
  UINT DepthPitch;
};

enum D3D11_MAP : UINT {
  D3D11_MAP_READ = 1,
  D3D11_MAP_WRITE = 2,
  D3D11_MAP_READ_WRITE = 3,
};

enum D3D11_QUERY : UINT { D3D11_QUERY_EVENT = 0 };

struct D3D11_QUERY_DESC {
  D3D11_QUERY Query;
  UINT MiscFlags;
};

enum D3D11_FENCE_FLAG : UINT {
  D3D11_FENCE_FLAG_NONE = 0,
  D3D11_FENCE_FLAG_SHARED = 0x2,
};

struct ID3D11Device;

struct ID3D11DeviceChild : IUnknown {
  virtual void GetDevice(ID3D11Device** device) = 0;
};

struct ID3D11Resource : ID3D11DeviceChild {};

struct ID3D11Texture2D : ID3D11Resource {
  virtual void GetDesc(D3D11_TEXTURE2D_DESC* description) = 0;
};

struct ID3D11Asynchronous : ID3D11DeviceChild {};
struct ID3D11Query : ID3D11Asynchronous {};

struct ID3D11Fence : ID3D11DeviceChild {
  virtual HRESULT CreateSharedHandle(const SECURITY_ATTRIBUTES* attributes, DWORD access, LPCWSTR name,
                                     HANDLE* handle) = 0;
  virtual UINT64 GetCompletedValue() = 0;
  // The event is set once the fence reaches the value (at once when it has).
  virtual HRESULT SetEventOnCompletion(UINT64 value, HANDLE event) = 0;
};

struct ID3D11DeviceContext : ID3D11DeviceChild {
  virtual void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                     ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* sourceBox) = 0;
  virtual void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                                 UINT rowPitch, UINT depthPitch) = 0;
  virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                      D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
  virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
  virtual void End(ID3D11Asynchronous* query) = 0;
  // S_OK once the GPU has passed the query's End, S_FALSE before.
  virtual HRESULT GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags) = 0;
  virtual void Flush() = 0;
};

struct ID3D11DeviceContext4 : ID3D11DeviceContext {
  virtual HRESULT Signal(ID3D11Fence* fence, UINT64 value) = 0;
  virtual HRESULT Wait(ID3D11Fence* fence, UINT64 value) = 0;
};

// The device's lock for callers on several threads. Protection only records the wish: the stand-in's device and
// immediate context take their own locks in any case.
struct ID3D11Multithread : IUnknown {
  virtual void Enter() = 0;
  virtual void Leave() = 0;
  // Gives the previous setting.
  virtual BOOL SetMultithreadProtected(BOOL protect) = 0;
  virtual BOOL GetMultithreadProtected() = 0;
};

struct ID3D11Device : IUnknown {
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* description, const D3D11_SUBRESOURCE_DATA* initial,
                                  ID3D11Texture2D** texture) = 0;
  virtual HRESULT CreateQuery(const D3D11_QUERY_DESC* description, ID3D11Query** query) = 0;
  virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
  virtual HRESULT GetDeviceRemovedReason() = 0;
};

struct ID3D11Device5 : ID3D11Device {
  virtual HRESULT CreateFence(UINT64 initialValue, D3D11_FENCE_FLAG flags, REFIID iid, void** fence) = 0;
  virtual HRESULT OpenSharedFence(HANDLE handle, REFIID iid, void** fence) = 0;
};

inline constexpr IID IID_ID3D11DeviceChild = Direct3DInterfaceId(0x1101);
inline constexpr IID IID_ID3D11Resource = Direct3DInterfaceId(0x1102);
inline constexpr IID IID_ID3D11Texture2D = Direct3DInterfaceId(0x1103);
inline constexpr IID IID_ID3D11Query = Direct3DInterfaceId(0x1104);
inline constexpr IID IID_ID3D11Fence = Direct3DInterfaceId(0x1105);
inline constexpr IID IID_ID3D11DeviceContext = Direct3DInterfaceId(0x1106);
inline constexpr IID IID_ID3D11DeviceContext4 = Direct3DInterfaceId(0x1107);
inline constexpr IID IID_ID3D11Device = Direct3DInterfaceId(0x1108);
inline constexpr IID IID_ID3D11Device5 = Direct3DInterfaceId(0x1109);
inline constexpr IID IID_ID3D11Multithread = Direct3DInterfaceId(0x110A);

VDQX_INTERFACE_ID(ID3D11DeviceChild, IID_ID3D11DeviceChild);
VDQX_INTERFACE_ID(ID3D11Resource, IID_ID3D11Resource);
VDQX_INTERFACE_ID(ID3D11Texture2D, IID_ID3D11Texture2D);
VDQX_INTERFACE_ID(ID3D11Query, IID_ID3D11Query);
VDQX_INTERFACE_ID(ID3D11Fence, IID_ID3D11Fence);
VDQX_INTERFACE_ID(ID3D11DeviceContext, IID_ID3D11DeviceContext);
VDQX_INTERFACE_ID(ID3D11DeviceContext4, IID_ID3D11DeviceContext4);
VDQX_INTERFACE_ID(ID3D11Device, IID_ID3D11Device);
VDQX_INTERFACE_ID(ID3D11Device5, IID_ID3D11Device5);
VDQX_INTERFACE_ID(ID3D11Multithread, IID_ID3D11Multithread);
VDQX_INTERFACE_ID(IDXGIAdapter, IID_IDXGIAdapter);
VDQX_INTERFACE_ID(IDXGIAdapter1, IID_IDXGIAdapter1);
VDQX_INTERFACE_ID(IDXGIDevice, IID_IDXGIDevice);
VDQX_INTERFACE_ID(IDXGIResource, IID_IDXGIResource);
VDQX_INTERFACE_ID(IDXGIResource1, IID_IDXGIResource1);
VDQX_INTERFACE_ID(IDXGIFactory, IID_IDXGIFactory);
VDQX_INTERFACE_ID(IDXGIFactory1, IID_IDXGIFactory1);
VDQX_INTERFACE_ID(IDXGIFactory2, IID_IDXGIFactory2);
VDQX_INTERFACE_ID(IDXGIFactory4, IID_IDXGIFactory4);

extern "C" {
// A device on the adapter (null: the machine's first one); the driver type is ignored, there is one kind of device.
VDQX_PLATFORM_API HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                                            UINT flags, const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount,
                                            UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                            ID3D11DeviceContext** context);
}
