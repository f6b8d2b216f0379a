#pragma once
// Copies rectangles of Direct3D 11 textures into a destination that the CPU or another device can read, and maps
// that destination. The Direct3D 11 way copies on the immediate context into the engine's own texture; the
// Direct3D 12 way opens the textures by shared handle and copies on a Direct3D 12 queue into a Direct3D 12
// destination. Engines built from one creation record share the Direct3D 12 side. Used by one thread at a time.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "d3d11.h"
#include "d3d12.h"
#include "probing/copy_engine/d3d11_context_fence.h"
#include "probing/copy_engine/direct3d12_queue_manager.h"
#include "probing/copy_engine/gpu_vendor.h"
#include "probing/copy_engine/resource_states.h"

namespace CopyEngine {

// What engines that share one Direct3D 12 side hand to each other.
struct CopyEngineParams {
  uint32_t flags = 0;
  QueueTuning tuning;
  win32::ComPtr<IDXGIAdapter> adapter;
  win32::ComPtr<ID3D12Device> device;
  std::shared_ptr<Direct3D12QueueManager> queueManager;
  std::shared_ptr<Direct3D11ContextFence> d3d11Fence;
  win32::ComPtr<ID3D12Resource> destination;
  StateCollections collections;
};

// A rectangle with the point it goes to; (-1, -1) keeps it where it is in the source.
struct RectWithOffset {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  LONG x = -1;
  LONG y = -1;
};

inline constexpr LONG kSamePosition = -1;

class D3D12CopyEngine {
 public:
  D3D12CopyEngine() = default;
  explicit D3D12CopyEngine(const CopyEngineParams& params);
  virtual ~D3D12CopyEngine();
  D3D12CopyEngine(const D3D12CopyEngine&) = delete;
  D3D12CopyEngine& operator=(const D3D12CopyEngine&) = delete;

  bool Init(std::string name, ID3D11Device* device, ID3D11Texture2D* texture, uint32_t flags,
            std::optional<QueueTuning> tuning = std::nullopt);
  bool Init(std::string name, ID3D12Device* device, ID3D11Device* d3d11Device, uint32_t flags,
            std::optional<QueueTuning> tuning = std::nullopt);
  bool InitD3D11(ID3D11Device* device);
  bool InitD3D11(ID3D11DeviceChild* child);
  bool InitD3D12();
  bool GetD3D11DeviceAndContext(ID3D11Device* device);
  HRESULT GetDxgiApadter();
  bool ShouldUseFallback();
  bool CreateD3D12DeviceAndCommandList();
  bool CreateD3D12Device(ID3D11Device* device);
  bool CreateD3D12DestinationTexture();
  void GetSharedParams(CopyEngineParams& params) const;
  // Records from which other engines share a Direct3D 12 side brought up on the device; a default record when it
  // cannot be.
  static CopyEngineParams GetSharedParams(ID3D11Device* device, uint32_t flags);
  static CopyEngineParams GetSharedParams(ID3D12Device* device, uint32_t flags);
  void Deinit(bool full);

  // Queues.
  QueueKind GetQueueType() const;
  Direct3D12QueueManager& GetQueueManager();
  Direct3D12Queue& GetCommandQueue(QueueKind kind);
  Direct3D12Queue& GetDefaultCommandQueue() { return GetCommandQueue(GetQueueType()); }
  HRESULT ExecuteAll();
  HRESULT ExecuteAllAndWait();
  HRESULT WaitForOtherQueues(QueueKind kind);
  HRESULT MakeOtherQueuesWait(QueueKind kind);
  HRESULT WaitD3D11OnD3D12Queues();
  HRESULT WaitD3D12QueuesOnD3D11();

  // Shared resources and states.
  HRESULT TransitionResource(ID3D11Texture2D* texture, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after,
                             UINT subresource);
  void GetD3D12ResourceSource(win32::ComPtr<ID3D12Resource>& resource, ID3D11Texture2D* texture, D3D12CopyEngine* other,
                              SharedHandle& handle);
  bool GetSharedHandle(ID3D11Texture2D* texture, SharedHandle& handle);

  // Copies.
  HRESULT CopyTextureRects(const std::string& name, ID3D11Device* device, ID3D11Texture2D* engineTexture,
                           ID3D11Texture2D* source, D3D12CopyEngine* other, const RECT* rects, UINT count, LONG x,
                           LONG y, uint32_t flags, void** data = nullptr, UINT* rowPitch = nullptr);
  HRESULT CopyTextureRects(const std::string& name, ID3D11Device* device, ID3D11Texture2D* engineTexture,
                           ID3D11Texture2D* source, D3D12CopyEngine* other, const RECT* rects, UINT count,
                           uint32_t flags, void** data = nullptr, UINT* rowPitch = nullptr);
  HRESULT CopyTextureRects(ID3D12Resource* destination, ID3D11Texture2D* source, D3D12CopyEngine* other,
                           const RECT* rects, UINT count, LONG x, LONG y, void** data = nullptr,
                           UINT* rowPitch = nullptr);
  HRESULT CopyTextureRects(ID3D12Resource* destination, ID3D12Resource* source, const RECT* rects, UINT count, LONG x,
                           LONG y, std::optional<QueueKind> kind = std::nullopt,
                           ExecuteMode mode = ExecuteMode::SubmitAndWait, bool transition = false,
                           const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint = nullptr, void** data = nullptr,
                           UINT* rowPitch = nullptr);
  HRESULT CopyTextureRects(ID3D12Resource* destination, ID3D12Resource* source, std::vector<RectWithOffset>& rects,
                           std::optional<QueueKind> kind = std::nullopt, ExecuteMode mode = ExecuteMode::SubmitAndWait,
                           bool transition = false, const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint = nullptr,
                           void** data = nullptr, UINT* rowPitch = nullptr);
  HRESULT CopyTextureRectsImpl(ID3D12Resource* destination, ID3D12Resource* source, const RECT* rects, UINT count,
                               LONG x, LONG y, std::optional<QueueKind> kind, ExecuteMode mode, bool transition,
                               const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint);
  HRESULT CopyTextureRectsImpl(ID3D12Resource* destination, ID3D12Resource* source,
                               const std::vector<RectWithOffset>& rects, std::optional<QueueKind> kind,
                               ExecuteMode mode, bool transition, const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint);
  HRESULT Map(void** data, UINT* rowPitch);
  void Unmap();
  bool ResolveCopyRects(const RECT*& rects, UINT& count);

  // What the engine is now.
  bool Initialised() const { return initialised_; }
  bool UsingD3D12() const { return usingD3D12_; }
  bool DestinationCreated() const { return destinationCreated_; }
  bool DestinationIsBuffer() const { return destinationIsBuffer_; }
  bool DeviceLost() const { return deviceLost_; }
  uint32_t Flags() const { return flags_; }
  uint32_t RowPitch() const { return rowPitch_; }
  GpuVendor Vendor() const { return vendor_; }
  ID3D12Device* D3D12Device() const { return device_.Get(); }
  ID3D12Resource* Destination() const { return destination_.Get(); }
  ID3D11Texture2D* Texture() const { return texture_.Get(); }
  const std::shared_ptr<Direct3D11ContextFence>& D3D11Fence() const { return d3d11Fence_; }

 private:
  // One rectangle as the core copies it: the source box and the point it goes to.
  struct CopyRegion {
    D3D12_BOX box;
    UINT x;
    UINT y;
  };
  HRESULT CopyRegions(ID3D12Resource* destination, ID3D12Resource* source, const std::vector<RectWithOffset>& rects,
                      std::optional<QueueKind> kind, ExecuteMode mode, bool transition,
                      const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint);
  HRESULT MapAfterCopy(void** data, UINT* rowPitch);
  HRESULT CopyTheD3D11Way(ID3D11Texture2D* engineTexture, ID3D11Texture2D* source,
                          const std::vector<RectWithOffset>& rects);
  // Waits on the CPU for the immediate context when the engine has its fence; false when that wait failed.
  bool WaitForD3D11Context();

  win32::ComPtr<ID3D12Device> device_;
  std::shared_ptr<Direct3D12QueueManager> queueManager_;
  StateCollections collections_;
  win32::ComPtr<ID3D12Resource> destination_;
  win32::ComPtr<IDXGIAdapter> adapter_;
  win32::ComPtr<ID3D11Device5> device5_;
  win32::ComPtr<ID3D11DeviceContext> context_;
  std::shared_ptr<Direct3D11ContextFence> d3d11Fence_;
  win32::ComPtr<ID3D11Texture2D> texture_;
  SharedHandle textureHandle_;
  bool initialised_ = false;
  uint32_t flags_ = 0;
  QueueTuning tuning_;
  bool usingD3D12_ = false;
  bool keepD3D12_ = false;
  bool destinationCreated_ = false;
  bool destinationIsBuffer_ = false;
  std::string name_;
  uint32_t rowPitch_ = 0;
  bool mapped_ = false;
  bool mappedD3D12_ = false;  // the mapping is of the Direct3D 12 destination, not of the texture
  void* mappedData_ = nullptr;
  UINT mappedRowPitch_ = 0;
  // The last copy of the texture form went the Direct3D 11 way, into the texture: that is what a map shows.
  bool copiedIntoTexture_ = false;
  RECT wholeTexture_{};
  D3D11_TEXTURE2D_DESC textureDescription_{};
  bool deviceLost_ = false;
  GpuVendor vendor_ = GpuVendor::Warp;
};

}  // namespace CopyEngine
