#include "probing/renderer/render_self_check.h"
#include "gfx/gfx_render.h"
#include "probe_fixture.h"

namespace probing_test {
namespace {

using namespace ovn::gfx;

class RenderSelfCheckTest : public ProbeTest {
 protected:
  static RenderSelfCheckParams AllEngines() { return {{0, 1, 2, 3, 4, 5}, false, false}; }
  RenderCapsCache store_;
};

TEST_F(RenderSelfCheckTest, TheFirstRunTestsEveryEngineAndTheSecondNone) {
  int made = 0;
  TestRendererMaker() = [&made](uint32_t, const RendererParams& params) {
    ++made;
    return GfxInitRenderer(&params);
  };
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->Run(AllEngines()));
  EXPECT_EQ(made, 6);
  EXPECT_EQ(store_.ReadRunState(), uint32_t{kRunStateOther});
  for (uint32_t engine = WARP; engine <= ALL_ENGINES; ++engine) {
    RenderResult result{engine};
    ASSERT_TRUE(store_.ReadRenderSupport(result)) << engine;
    EXPECT_TRUE(result.Supported);
    EXPECT_EQ(result.NumberOfFrames, 1u);
    EXPECT_EQ(result.FramePerSecond, result.RenderTimeInMs ? 1000 / result.RenderTimeInMs : 100000);
  }
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->Run(AllEngines()));
  EXPECT_EQ(made, 6);
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->IsRenderSupported(COPY_ENGINE));
}

TEST_F(RenderSelfCheckTest, ARunThatDiedLeavesEveryEngineUnsupported) {
  ASSERT_TRUE(store_.WriteRunState(true));
  int made = 0;
  TestRendererMaker() = [&made](uint32_t, const RendererParams& params) {
    ++made;
    return GfxInitRenderer(&params);
  };
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->Run(AllEngines()));
  EXPECT_EQ(made, 0);
  for (uint32_t engine = WARP; engine <= ALL_ENGINES; ++engine)
    EXPECT_FALSE(CreateGfxRenderSelfCheck()->IsRenderSupported(engine));
}

TEST_F(RenderSelfCheckTest, AnUnknownEngineFailsTheRunButTheOthersAreSaved) {
  ASSERT_TRUE(store_.SaveRenderSupport({COMPUTE_ENGINE, true, 1, 7, 142}));
  EXPECT_FALSE(CreateGfxRenderSelfCheck()->Run({{0, 4, 7}, false, false}));
  RenderResult warp{WARP}, compute{COMPUTE_ENGINE};
  EXPECT_TRUE(store_.ReadRenderSupport(warp));
  ASSERT_TRUE(store_.ReadRenderSupport(compute));
  // The cached engine was not measured again.
  EXPECT_EQ(compute.FramePerSecond, 142u);
}

TEST_F(RenderSelfCheckTest, ARendererThatCannotBeMadeIsNotSupported) {
  TestRendererMaker() = [](uint32_t engine, const RendererParams& params) {
    return engine == GPU ? nullptr : GfxInitRenderer(&params);
  };
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->Run({{0, 1}, false, true}));
  EXPECT_TRUE(CreateGfxRenderSelfCheck()->IsRenderSupported(WARP));
  EXPECT_FALSE(CreateGfxRenderSelfCheck()->IsRenderSupported(GPU));
}

}  // namespace
}  // namespace probing_test

namespace probing_test {
namespace {

using namespace ovn::gfx;

// The real surface, but the last copy of each frame leaves one pixel of D black.
class OneWrongPixelSurface final : public GfxSurface {
 public:
  explicit OneWrongPixelSurface(GfxSurface* inner) : inner_(inner) {}
  GfxSurface* Inner() const { return inner_; }
  void Release() override {
    inner_->Release();
    delete this;
  }
  bool Initialize(uint32_t id, uint32_t width, uint32_t height, uint32_t flags) override {
    return inner_->Initialize(id, width, height, flags);
  }
  uint32_t Id() const override { return inner_->Id(); }
  uint32_t Width() const override { return inner_->Width(); }
  uint32_t Height() const override { return inner_->Height(); }
  uint64_t LastPoint() const override { return inner_->LastPoint(); }
  void SetLastPoint(uint64_t point) override { inner_->SetLastPoint(point); }
  bool ChangePalette(uint8_t first, const GfxColor* entries, uint16_t count) override {
    return inner_->ChangePalette(first, entries, count);
  }
  bool RealizePalette() override { return inner_->RealizePalette(); }
  bool NullClipRegion(const void* params) override { return inner_->NullClipRegion(params); }
  bool SimpleClipRegion(base::Rect rect) override { return inner_->SimpleClipRegion(rect); }
  bool ComplexClipRegion(uint32_t count, const base::Rect* rects) override {
    return inner_->ComplexClipRegion(count, rects);
  }
  bool NewSolidBrush(uint32_t color) override { return inner_->NewSolidBrush(color); }
  bool ChangeTextMode() override { return inner_->ChangeTextMode(); }
  bool ChangeTextColor(const GfxColor* color) override { return inner_->ChangeTextColor(color); }
  bool ChangeTextBackgroundColor(const GfxColor* color) override { return inner_->ChangeTextBackgroundColor(color); }
  bool SolidFill(const base::Rect* rect, const GfxColor* color, uint8_t clip, const DrawOperation* op) override {
    return inner_->SolidFill(rect, color, clip, op);
  }
  bool ScrToScrBlt(const base::Point& destination, const base::Point& source, uint32_t width, uint32_t height,
                   uint8_t rop, BlitNotification* notification, const DrawOperation* op) override {
    const bool done = inner_->ScrToScrBlt(destination, source, width, height, rop, notification, op);
    if (destination.x == 900 && destination.y == 700) {
      const base::Rect pixel{1400, 1100, 1401, 1101};
      const GfxColor black = GfxColor::Rgb(0, 0, 0);
      inner_->SolidFill(&pixel, &black, 0, nullptr);
    }
    return done;
  }
  bool BitBlt(const base::Rect* sourceRect, base::Rect* destRect, base::Point destination, uint8_t sourceFlags,
              GfxSurface* sourceSurface, BitmapDescription bitmap, const uint8_t* bits, uint32_t stride, uint8_t rop,
              BlitNotification* notification, const DrawOperation* op) override {
    return inner_->BitBlt(sourceRect, destRect, destination, sourceFlags, sourceSurface, bitmap, bits, stride, rop,
                          notification, op);
  }
  bool BitBltImage(const base::Point& destination, const base::Point& source, uint32_t width, uint32_t height,
                   IDecodeBuffer* buffer, const BlitImageParams* params) override {
    return inner_->BitBltImage(destination, source, width, height, buffer, params);
  }
  GfxBitmap* CreateReadbackBitmap() override { return inner_->CreateReadbackBitmap(); }
  void ReleaseReadbackBitmap(GfxBitmap* bitmap) override { inner_->ReleaseReadbackBitmap(bitmap); }

 private:
  GfxSurface* inner_;
};

class OneWrongPixelRenderer final : public GfxRenderer {
 public:
  explicit OneWrongPixelRenderer(GfxRenderer* inner) : inner_(inner) {}
  void Release() override {
    inner_->Release();
    delete this;
  }
  GfxSurface* CreateSurface(uint32_t id, uint32_t width, uint32_t height) override {
    GfxSurface* surface = inner_->CreateSurface(id, width, height);
    return surface ? new OneWrongPixelSurface(surface) : nullptr;
  }
  int32_t Present(uint32_t mode, uint64_t window, GfxSurface* surface) override {
    return inner_->Present(mode, window, surface);
  }
  void DestroySurface(GfxSurface* surface) override {
    inner_->DestroySurface(static_cast<OneWrongPixelSurface*>(surface)->Inner());
  }
  uint32_t Kind() const override { return inner_->Kind(); }
  GfxRenderTarget* RenderTarget() override { return inner_->RenderTarget(); }
  FrameTimingRecord* FrameTiming() override { return inner_->FrameTiming(); }
  bool Capture(const base::Rect& rect, std::span<uint8_t> pixels) override { return inner_->Capture(rect, pixels); }
  GfxDecoder* CreateDecoder(uint32_t codec, uint32_t colorFormat, const base::Rect& rectangle, float scale,
                            IDecodeBuffer* buffer, bool allowHardware, GfxSurface* target) override {
    return inner_->CreateDecoder(codec, colorFormat, rectangle, scale, buffer, allowHardware, target);
  }
  void DecoderUsage(uint32_t codec, bool software, int32_t change) override {
    inner_->DecoderUsage(codec, software, change);
  }

 private:
  GfxRenderer* inner_;
};

TEST_F(ProbeTest, AnEngineThatDrawsOneWrongPixelIsNotSupported) {
  TestRendererMaker() = [](uint32_t engine, const RendererParams& params) -> GfxRenderer* {
    GfxRenderer* real = GfxInitRenderer(&params);
    return engine == D3D_ENGINE && real ? new OneWrongPixelRenderer(real) : real;
  };
  ASSERT_TRUE(CreateGfxRenderSelfCheck()->Run({{WARP, D3D_ENGINE}, false, false}));
  RenderCapsCache store;
  RenderResult wrong{D3D_ENGINE}, right{WARP};
  ASSERT_TRUE(store.ReadRenderSupport(wrong));
  ASSERT_TRUE(store.ReadRenderSupport(right));
  EXPECT_FALSE(wrong.Supported);
  EXPECT_EQ(wrong.NumberOfFrames, 0u);
  EXPECT_EQ(wrong.FramePerSecond, 0u);
  EXPECT_TRUE(right.Supported);
}

}  // namespace
}  // namespace probing_test
