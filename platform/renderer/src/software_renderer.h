#pragma once
// The software renderer: surfaces in system memory, presents into the window of its parameters (or the window bound
// to a surface), and the frame timing record that the driver measures into.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "engine_tables.h"
#include "gfx/renderer.h"
#include "palette.h"

namespace gfxrender {

class SoftwareRenderer final : public ovn::gfx::GfxRenderer, public ovn::gfx::GfxRenderTarget {
 public:
  explicit SoftwareRenderer(const ovn::gfx::RendererParams& params);

  void Release() override { delete this; }
  ovn::gfx::GfxSurface* CreateSurface(uint32_t id, uint32_t width, uint32_t height) override;
  int32_t Present(uint32_t mode, uint64_t windowValue, ovn::gfx::GfxSurface* surface) override;
  void Stop() override { stopped_ = true; }
  void DestroySurface(ovn::gfx::GfxSurface* surface) override;
  uint32_t Kind() const override { return ovn::gfx::kRendererKindSoftwareWindow; }
  ovn::gfx::GfxRenderTarget* RenderTarget() override { return this; }
  ovn::gfx::GfxContext* Context() override { return context_; }
  ovn::gfx::FrameTimingRecord* FrameTiming() override { return &frameTiming_; }
  bool Capture(const base::Rect& rect, std::span<uint8_t> pixels) override;
  ovn::gfx::GfxDecoder* CreateDecoder(uint32_t codec, uint32_t colorFormat, const base::Rect& rectangle, float scale,
                                      ovn::gfx::IDecodeBuffer* decodeBuffer, bool allowHardware,
                                      ovn::gfx::GfxSurface* targetSurface) override;
  void DecoderUsage(uint32_t codec, bool software, int32_t change) override;

  uint32_t Width() const override { return params_.width; }
  uint32_t Height() const override { return params_.height; }
  bool TimingLineWanted() const override;
  void SetGfxInterface(ovn::gfx::GfxInterface* gfxInterface) override { gfxInterface_ = gfxInterface; }
  std::string GraphicsFrameworkVersion() const override;
  bool HardwareDecodingAllowed(uint32_t) const override { return false; }
  uint32_t MaxHardwareDecoders() const override { return kMaxHardwareDecoders; }
  void Dim(bool enable, uint16_t percentage) override;

  // Far more decoders than any session shows at once; each may run up to 16 threads.
  static constexpr int32_t kMaxDecoders = 64;
  static constexpr uint32_t kMaxHardwareDecoders = 0;

  // A dim of this many percent shows black.
  static constexpr uint32_t kFullDim = 100;

  // The graphics parameter record of the set-information procedure, kept as it came.
  static constexpr size_t kGraphParamBytes = 56;
  void SetGraphParam(const void* params);
  void SetSeamless(bool seamless) { seamless_ = seamless; }
  void RegisterSeamless(uint64_t windowInfo) { seamlessWindowInfo_ = windowInfo; }

 private:
  ~SoftwareRenderer() override = default;

  ovn::gfx::RendererParams params_;
  // A renderer asked for without the software fallback draws through the machine's graphics adapter; on a machine
  // without one it has no device and makes no surface. The software rasteriser of the fallback needs none.
  bool hasDevice_ = true;
  ovn::gfx::GfxRenderContext* context_ = nullptr;  // the creator's; it outlives the renderer
  std::unique_ptr<EngineModeObject> modeObject_;
  std::atomic<bool> stopped_{false};
  std::shared_ptr<Palette> palette_ = std::make_shared<Palette>();
  ovn::gfx::FrameTimingRecord frameTiming_;
  ovn::gfx::GfxInterface* gfxInterface_ = nullptr;
  std::mutex surfacesLock_;
  std::unordered_set<ovn::gfx::GfxSurface*> surfaces_;
  uint8_t graphParams_[kGraphParamBytes] = {};
  bool seamless_ = false;
  uint64_t seamlessWindowInfo_ = 0;
  std::mutex decodersLock_;
  int32_t decodersInUse_ = 0;
  // Set by the engine's threads, read by presents. 0 percent shows the picture as it is.
  std::atomic<uint32_t> dimPercent_{0};
  std::mutex dimmedLock_;
  std::vector<uint32_t> dimmed_;  // the dimmed frame that a present shows, guarded by dimmedLock_
};

}  // namespace gfxrender
