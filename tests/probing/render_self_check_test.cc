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
