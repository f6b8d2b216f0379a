#pragma once
// A renderer that pretends to have a graphics card: it makes hardware decoders when asked to, of types a test
// chooses, and surfaces that record the image blits drawn on them. Its decoders hand out one picture buffer, filled
// with one colour, or fail.

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "display/sys_decode_buffer.h"
#include "gfx/renderer.h"
#include "win32/steady_clock.h"

namespace videotest {

// What decoding a frame and drawing an image take on the machine's steady clock, which a test that wants times holds.
struct Costs {
  int64_t decodeNs = 0;
  int64_t blitNs = 0;
};

inline void Spend(int64_t nanoseconds) {
  if (nanoseconds) win32::testing::AdvanceSteadyClock(nanoseconds);
}

struct ImageBlit {
  uint32_t surface = 0;
  base::Point destination;
  base::Point source;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t color = 0;  // the first pixel of the buffer
  uint32_t flags = 0;
};

class RecordingSurface final : public ovn::gfx::GfxSurface {
 public:
  RecordingSurface(uint32_t id, uint32_t width, uint32_t height, std::vector<ImageBlit>& blits,
                   const std::set<int32_t>& failingSourceX, const Costs& costs)
      : id_(id), width_(width), height_(height), blits_(blits), failingSourceX_(failingSourceX), costs_(costs) {}
  void Release() override { delete this; }
  bool Initialize(uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }
  uint32_t Id() const override { return id_; }
  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  uint64_t LastPoint() const override { return lastPoint_; }
  void SetLastPoint(uint64_t point) override { lastPoint_ = point; }
  bool ChangePalette(uint8_t, const ovn::gfx::GfxColor*, uint16_t) override { return true; }
  bool RealizePalette() override { return true; }
  bool NullClipRegion(const void*) override { return true; }
  bool SimpleClipRegion(base::Rect) override { return true; }
  bool ComplexClipRegion(uint32_t, const base::Rect*) override { return true; }
  bool NewSolidBrush(uint32_t) override { return true; }
  bool ChangeTextMode() override { return true; }
  bool ChangeTextColor(const ovn::gfx::GfxColor*) override { return true; }
  bool ChangeTextBackgroundColor(const ovn::gfx::GfxColor*) override { return true; }
  bool SolidFill(const base::Rect*, const ovn::gfx::GfxColor*, uint8_t, const ovn::gfx::DrawOperation*) override {
    return true;
  }
  bool ScrToScrBlt(const base::Point&, const base::Point&, uint32_t, uint32_t, uint8_t, ovn::gfx::BlitNotification*,
                   const ovn::gfx::DrawOperation*) override {
    return true;
  }
  bool BitBlt(const base::Rect*, base::Rect*, base::Point, uint8_t, GfxSurface*, ovn::gfx::BitmapDescription,
              const uint8_t*, uint32_t, uint8_t, ovn::gfx::BlitNotification*, const ovn::gfx::DrawOperation*) override {
    return true;
  }
  bool BitBltImage(const base::Point& destination, const base::Point& source, uint32_t width, uint32_t height,
                   ovn::gfx::IDecodeBuffer* buffer, const ovn::gfx::BlitImageParams* params) override {
    Spend(costs_.blitNs);
    uint32_t color = 0;
    if (buffer && buffer->Data()) color = *reinterpret_cast<const uint32_t*>(buffer->Data()) & 0xFFFFFF;
    blits_.push_back({id_, destination, source, width, height, color, params ? params->flags : 0});
    return !failingSourceX_.contains(source.x);
  }

 private:
  uint32_t id_, width_, height_;
  uint64_t lastPoint_ = 0;
  std::vector<ImageBlit>& blits_;
  const std::set<int32_t>& failingSourceX_;
  const Costs& costs_;
};

class FakeDecoder final : public ovn::gfx::GfxDecoder {
 public:
  FakeDecoder(uint32_t type, uint32_t codec, uint32_t colorFormat, base::Rect rectangle, ovn::gfx::IDecodeBuffer* out,
              bool fails, bool ready, uint32_t color, const Costs& costs)
      : type_(type),
        codec_(codec),
        colorFormat_(colorFormat),
        rectangle_(rectangle),
        out_(out),
        fails_(fails),
        ready_(ready),
        color_(color),
        costs_(costs) {}
  void Release() override { delete this; }
  bool Initialize(uint32_t, const base::Rect&, const void*, ovn::gfx::IDecodeBuffer*) override { return true; }
  bool Terminate() override { return true; }
  ovn::gfx::IDecodeBuffer* Decode(const uint8_t*, uint32_t, float, const ovn::gfx::DecodeRegion*, uint8_t, uint8_t,
                                  uint8_t* pictureReady) override {
    Spend(costs_.decodeNs);
    if (fails_) return nullptr;
    *pictureReady = ready_ ? 1 : 0;
    out_->Resize(uint32_t(rectangle_.Width()), uint32_t(rectangle_.Height()), ovn::gfx::kPixelFormat32Bit);
    ovn::gfx::PictureDescription d{uint32_t(rectangle_.Width()), uint32_t(rectangle_.Height()),
                                   ovn::gfx::kPixelFormat32Bit};
    out_->SetDescription(d);
    *reinterpret_cast<uint32_t*>(out_->Data()) = color_;
    return out_;
  }
  uint32_t Type() const override { return type_; }
  uint32_t Codec() const override { return codec_; }
  uint32_t ColorFormat() const override { return colorFormat_; }
  base::Rect Rectangle() const override { return rectangle_; }

 private:
  uint32_t type_, codec_, colorFormat_;
  base::Rect rectangle_;
  ovn::gfx::IDecodeBuffer* out_;
  bool fails_, ready_;
  uint32_t color_;
  const Costs& costs_;
};

// Hardware decoders paint green, software ones blue.
inline constexpr uint32_t kHardwareColor = 0x00FF00;
inline constexpr uint32_t kSoftwareColor = 0x0000FF;

class RendererDouble final : public ovn::gfx::GfxRenderer, public ovn::gfx::GfxRenderTarget {
 public:
  struct Request {
    uint32_t codec;
    bool hardware;
  };

  // What a test sets.
  uint32_t hardwareLimit = 2;
  bool hardwareAllowed = true;
  bool hardwareCreationFails = false;
  std::set<uint32_t> failingTypes;
  bool picturesReady = true;
  std::set<int32_t> failingSourceX;
  Costs costs;

  // What a test reads.
  std::vector<Request> requests;
  std::vector<ImageBlit> blits;
  int32_t decodersInUse = 0;

  void Release() override {}
  ovn::gfx::GfxSurface* CreateSurface(uint32_t id, uint32_t width, uint32_t height) override {
    return new RecordingSurface(id, width, height, blits, failingSourceX, costs);
  }
  int32_t Present(uint32_t, uint64_t, ovn::gfx::GfxSurface*) override { return ovn::gfx::kPresentOk; }
  void DestroySurface(ovn::gfx::GfxSurface*) override {}
  uint32_t Kind() const override { return ovn::gfx::kRendererKindSoftwareWindow; }
  ovn::gfx::GfxRenderTarget* RenderTarget() override { return this; }
  ovn::gfx::FrameTimingRecord* FrameTiming() override { return &timing_; }
  const ovn::gfx::FrameTimingRecord& Timing() const { return timing_; }
  ovn::gfx::GfxDecoder* CreateDecoder(uint32_t codec, uint32_t colorFormat, const base::Rect& rectangle, float,
                                      ovn::gfx::IDecodeBuffer* decodeBuffer, bool allowHardware,
                                      ovn::gfx::GfxSurface*) override {
    requests.push_back({codec, allowHardware});
    if (allowHardware && hardwareCreationFails) return nullptr;
    const uint32_t type = allowHardware ? HardwareType(codec) : SoftwareType(codec);
    return new FakeDecoder(type, codec, colorFormat, rectangle, decodeBuffer, failingTypes.contains(type),
                           picturesReady, allowHardware ? kHardwareColor : kSoftwareColor, costs);
  }
  void DecoderUsage(uint32_t, bool, int32_t change) override { decodersInUse += change; }
  bool Capture(const base::Rect&, std::span<uint8_t>) override { return false; }

  uint32_t Width() const override { return 256; }
  uint32_t Height() const override { return 128; }
  bool TimingLineWanted() const override { return false; }
  void SetGfxInterface(ovn::gfx::GfxInterface*) override {}
  std::string GraphicsFrameworkVersion() const override { return "double"; }
  bool HardwareDecodingAllowed(uint32_t) const override { return hardwareAllowed; }
  uint32_t MaxHardwareDecoders() const override { return hardwareLimit; }

  // The hardware type that the double makes for a codec; a test may pick the older H.264 kind.
  uint32_t h264HardwareType = ovn::gfx::kDecoderD3d11H264;
  uint32_t HardwareType(uint32_t codec) const {
    if (codec == ovn::gfx::kVideoCodecH265) return ovn::gfx::kDecoderD3d11H265;
    if (codec == ovn::gfx::kVideoCodecAv1) return ovn::gfx::kDecoderD3d11Av1;
    return h264HardwareType;
  }
  static uint32_t SoftwareType(uint32_t codec) {
    return codec == ovn::gfx::kVideoCodecH264 ? ovn::gfx::kDecoderCoreAvc : ovn::gfx::kDecoderD3d11Hybrid;
  }

 private:
  ovn::gfx::FrameTimingRecord timing_;
};

}  // namespace videotest
