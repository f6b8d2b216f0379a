// The display's video contexts on a renderer that has a graphics card: the hardware limit, the retries in software,
// the fallback of failed hardware H.264 decoders, and what is drawn.

#include <gtest/gtest.h>

#include "display/display.h"
#include "display/metrics.h"
#include "renderer_double.h"
#include "trace_lines.h"
#include "win32/machine_testing.h"

namespace {

using ovn::gfx::BlitImageParams;
using ovn::gfx::DecodeContextKey;
using ovn::gfx::DecodeRegion;
using ovn::gfx::PictureDescription;
using videotest::kHardwareColor;
using videotest::kSoftwareColor;

// The tests send these same bytes for H.264 and H.265 alike and never check a decoded picture; the
// renderer double's settings bring about the outcomes they look for.
constexpr uint8_t kFrame[] = {0, 0, 0, 1, 0x65, 0x88};
constexpr uint32_t kH264 = ovn::gfx::kVideoCodecH264;
constexpr uint32_t kH265 = ovn::gfx::kVideoCodecH265;
constexpr uint32_t kBaseFormat = ovn::gfx::kColorFormatBase;
constexpr uint32_t kDeviceBufferFlag = 1u << 3;

// Runs a real Display over a renderer double. Tests set the double's switches, send frames through
// Frame, and then read its records: requests lists the decoders asked for, blits the draws
// attempted, and decodersInUse those not yet given back.
class DecodeContextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = std::make_unique<ovn::gfx::Display>(ovn::gfx::DisplaySessionLink{4, {}}, ovn::gfx::kShareAll, nullptr);
    // The deleter does nothing because the renderer is a member of the fixture and must not be
    // deleted through the pointer.
    ASSERT_TRUE(display->Initialize(std::shared_ptr<ovn::gfx::GfxRenderer>(&renderer, [](auto*) {})));
  }
  // The display gives its decoders back to the renderer when it goes, so it has to go while the
  // renderer still exists.
  void TearDown() override { display.reset(); }

  // One frame for the rectangle context at rect, drawn with the given regions (the whole rectangle by default).
  bool Frame(uint32_t codec, base::Rect rect, std::vector<DecodeRegion> regions = {}) {
    // Regions are relative to the rectangle's corner, not to the surface, so the default one
    // starts at 0, 0.
    if (regions.empty()) regions.push_back({0, 0, uint32_t(rect.Width()), uint32_t(rect.Height())});
    PictureDescription frame{uint32_t(rect.Width()), uint32_t(rect.Height()), ovn::gfx::kPixelFormat32Bit};
    BlitImageParams blit{codec, 1};
    lastBlitFlags = blit.flags;
    const bool drawn = display->DecodeAndRender(codec, kBaseFormat, kFrame, sizeof kFrame, rect, 0.0f, regions.data(),
                                                uint8_t(regions.size()), &frame, blit);
    // The call may change the flags in blit, so they are kept again for tests that check what it
    // left there.
    lastBlitFlags = blit.flags;
    return drawn;
  }

  // A decoder that falls back to software reports it to telemetry, which writes into the machine.
  win32::testing::ScopedTestMachine machine;
  // Declared before display so that it is destroyed after it.
  videotest::RendererDouble renderer;
  std::unique_ptr<ovn::gfx::Display> display;
  uint32_t lastBlitFlags = 0;
};

TEST_F(DecodeContextsTest, AsManyHardwareDecodersAsTheLimitMayRunAndTheNextIsSoftware) {
  renderer.hardwareLimit = 2;
  // The rectangles are 40 wide and start 50 apart, so each frame gets a context and a decoder of
  // its own.
  for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(Frame(kH264, {i * 50, 0, i * 50 + 40, 30}));
  ASSERT_EQ(renderer.requests.size(), 4u);
  // Two present equal the limit, so the third may still be hardware; with three present the fourth is software.
  EXPECT_TRUE(renderer.requests[2].hardware);
  EXPECT_FALSE(renderer.requests[3].hardware);
  EXPECT_TRUE(display->IsHwDecodeContext({100, 0, 140, 30}));
  EXPECT_FALSE(display->IsHwDecodeContext({150, 0, 190, 30}));
  // A limit of 2 therefore lets three hardware decoders run, because a new one is refused only
  // when more than the limit are present.
  EXPECT_EQ(ovn::gfx::Metrics().hardwareDecoders.load(), 3);
  EXPECT_EQ(ovn::gfx::Metrics().softwareDecoders.load(), 1);
  EXPECT_EQ(renderer.decodersInUse, 4);
}

TEST_F(DecodeContextsTest, TheFrameStatisticsTellWhetherMoreThanOneHardwareDecoderRuns) {
  const auto multiple = [&] {
    ovn::gfx::FrameStatistics stats{};
    display->Flush(ovn::gfx::kFlushNormal, nullptr, &stats);
    return stats.multipleHwDecoders;
  };
  // With a limit of 1, two hardware decoders can still run, which this test needs to see the flag
  // turn on.
  renderer.hardwareLimit = 1;
  EXPECT_EQ(multiple(), 0);
  ASSERT_TRUE(Frame(kH264, {0, 0, 40, 30}));
  EXPECT_EQ(multiple(), 0);
  ASSERT_TRUE(Frame(kH264, {50, 0, 90, 30}));
  EXPECT_EQ(multiple(), 1);
  ASSERT_TRUE(Frame(kH264, {100, 0, 140, 30}));  // over the limit: software
  // Two decoders remain after this, but only one is hardware, so the flag must go back to 0.
  EXPECT_TRUE(display->CmdDeleteContext(base::Rect{0, 0, 40, 30}));
  EXPECT_EQ(multiple(), 0);  // one hardware decoder and one in software
}

TEST_F(DecodeContextsTest, TheDecodeTimeGoesToTheCodecAndTheDrawingIsTimedForTheTrace) {
  constexpr int64_t kMs = 1'000'000;
  const win32::testing::HeldSteadyClock held;
  renderer.costs = {3 * kMs, 7 * kMs};
  const telemetry_testing::TraceLines traces(trace::DVQ_INFO);
  // Two regions at 7 ms each give the 14 ms in the trace, while the frame is decoded once for 3
  // ms. The drawing time goes to the trace only and leaves the record's render time at 0.
  ASSERT_TRUE(Frame(kH264, {0, 0, 40, 30}, {{0, 0, 20, 30}, {20, 0, 40, 30}}));
  EXPECT_EQ(renderer.Timing().h264Time.totalNs, 3 * kMs);
  EXPECT_EQ(renderer.Timing().renderTime.totalNs, 0);
  EXPECT_EQ(traces.CountContaining("DecodeAndRender: D3D11_H264 decoded in 3 ms"), 1u);
  EXPECT_EQ(traces.CountContaining("DecodeAndRender: drawn in 14 ms"), 1u);
}

TEST_F(DecodeContextsTest, AContextIsMadeOnceAndDrawsEachFrame) {
  ASSERT_TRUE(Frame(kH264, {10, 20, 50, 50}));
  ASSERT_TRUE(Frame(kH264, {10, 20, 50, 50}, {{4, 6, 10, 12}}));
  EXPECT_EQ(renderer.requests.size(), 1u);
  ASSERT_EQ(renderer.blits.size(), 2u);
  // The region's corner (4, 6) is added to the rectangle's corner (10, 20), while the source stays
  // relative to the picture; the width is 10 - 4 = 6.
  EXPECT_EQ(renderer.blits[1].destination, (base::Point{14, 26}));
  EXPECT_EQ(renderer.blits[1].source, (base::Point{4, 6}));
  EXPECT_EQ(renderer.blits[1].width, 6u);
  EXPECT_EQ(renderer.blits[1].color, kHardwareColor);
}

// The parameter is the type of hardware H.264 decoder that fails, so both types go through the
// same fallback.
class FallbackTest : public DecodeContextsTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(FallbackTest, AFailedHardwareH264DecoderIsReplacedBySoftwareAndTheFrameDecodedAgain) {
  renderer.h264HardwareType = GetParam();
  renderer.failingTypes = {GetParam()};
  ASSERT_TRUE(Frame(kH264, {0, 0, 40, 30}));
  // The first request made the hardware decoder that failed on the frame, the second its software
  // replacement. The single blit shows that the frame was drawn only once.
  ASSERT_EQ(renderer.requests.size(), 2u);
  EXPECT_FALSE(renderer.requests[1].hardware);
  ASSERT_EQ(renderer.blits.size(), 1u);
  EXPECT_EQ(renderer.blits[0].color, kSoftwareColor);
  EXPECT_FALSE(display->IsHwDecodeContext({0, 0, 40, 30}));
  // The rectangle stays in software.
  ASSERT_TRUE(Frame(kH264, {0, 0, 40, 30}));
  EXPECT_EQ(renderer.requests.size(), 2u);
  // One decoder in use means the failed one was given back when it was replaced.
  EXPECT_EQ(renderer.decodersInUse, 1);
}

INSTANTIATE_TEST_SUITE_P(HardwareH264, FallbackTest,
                         ::testing::Values(ovn::gfx::kDecoderDxvaH264, ovn::gfx::kDecoderD3d11H264));

// The software fallback after a failed decode is for H.264. Here the frame fails, nothing more is
// requested, and the context keeps its hardware decoder.
TEST_F(DecodeContextsTest, AFailedHardwareH265DecoderIsNotReplaced) {
  renderer.failingTypes = {ovn::gfx::kDecoderD3d11H265};
  EXPECT_FALSE(Frame(kH265, {0, 0, 40, 30}));
  EXPECT_EQ(renderer.requests.size(), 1u);
  EXPECT_TRUE(display->IsHwDecodeContext({0, 0, 40, 30}));
  EXPECT_TRUE(renderer.blits.empty());
}

// Failing to create a decoder differs from failing to decode: here H.265 falls back to software
// too, within the same frame.
TEST_F(DecodeContextsTest, AHardwareDecoderThatCannotBeMadeIsAskedForAgainInSoftware) {
  renderer.hardwareCreationFails = true;
  ASSERT_TRUE(Frame(kH265, {0, 0, 40, 30}));
  ASSERT_EQ(renderer.requests.size(), 2u);
  EXPECT_TRUE(renderer.requests[0].hardware);
  EXPECT_FALSE(renderer.requests[1].hardware);
  EXPECT_EQ(renderer.blits.at(0).color, kSoftwareColor);
}

TEST_F(DecodeContextsTest, NoHardwareIsAskedForWhenTheRenderTargetForbidsIt) {
  renderer.hardwareAllowed = false;
  ASSERT_TRUE(Frame(kH264, {0, 0, 40, 30}));
  EXPECT_FALSE(renderer.requests.at(0).hardware);
}

TEST_F(DecodeContextsTest, APictureThatIsNotReadyDrawsNothingAndIsNoFailure) {
  renderer.picturesReady = false;
  EXPECT_TRUE(Frame(kH264, {0, 0, 40, 30}));
  EXPECT_TRUE(renderer.blits.empty());
  // A system-memory picture clears the device-buffer flag.
  EXPECT_EQ(lastBlitFlags & kDeviceBufferFlag, 0u);
}

TEST_F(DecodeContextsTest, AnyFailedRegionFailsTheFrameAndTheOthersAreStillDrawn) {
  renderer.failingSourceX = {0};
  EXPECT_FALSE(Frame(kH264, {0, 0, 40, 30}, {{0, 0, 10, 10}, {20, 0, 30, 10}}));
  // Both draws are recorded, the failed one included, so the loop went on after the first region
  // failed.
  EXPECT_EQ(renderer.blits.size(), 2u);
}

TEST_F(DecodeContextsTest, RegionsAreCutToTheRectangle) {
  // In a 40 by 30 rectangle the first region is cut to 30, 20, 40, 30 and lands at 130, 70. The
  // second starts beyond the right edge and the third has its right side left of its left side;
  // both are skipped without failing the frame.
  ASSERT_TRUE(Frame(kH264, {100, 50, 140, 80}, {{30, 20, 500, 500}, {45, 0, 60, 10}, {10, 10, 5, 20}}));
  ASSERT_EQ(renderer.blits.size(), 1u);
  EXPECT_EQ(renderer.blits[0].destination, (base::Point{130, 70}));
  EXPECT_EQ(renderer.blits[0].width, 10u);
  EXPECT_EQ(renderer.blits[0].height, 10u);
}

TEST_F(DecodeContextsTest, ACodecThatIsNotVideoIsRefused) {
  EXPECT_FALSE(Frame(3, {0, 0, 40, 30}));
  EXPECT_TRUE(renderer.requests.empty());
}

TEST_F(DecodeContextsTest, NumberedContextsAreSoftwareH264AndDrawTheirWholeRectangle) {
  ASSERT_TRUE(display->CmdCreateContext(200, {8, 4, 48, 34}, ovn::gfx::kColorFormat13));
  // A number already in use is refused before another decoder is requested, so the count below
  // stays at 1.
  EXPECT_FALSE(display->CmdCreateContext(200, {8, 4, 48, 34}, ovn::gfx::kColorFormat13));
  ASSERT_EQ(renderer.requests.size(), 1u);
  EXPECT_EQ(renderer.requests[0].codec, kH264);
  EXPECT_FALSE(renderer.requests[0].hardware);
  uint8_t ready = 0;
  BlitImageParams blit{kH264, 1};
  ASSERT_TRUE(
      display->DecodeAndRender(kH264, kFrame, sizeof kFrame, DecodeContextKey::ForNumber(200), 0, &ready, blit));
  EXPECT_EQ(ready, 1);
  ASSERT_EQ(renderer.blits.size(), 1u);
  EXPECT_EQ(renderer.blits[0].destination, (base::Point{8, 4}));
  EXPECT_EQ(renderer.blits[0].width, 40u);
  EXPECT_EQ(renderer.blits[0].height, 30u);
  // The uint8_t type selects deletion by number; the other overload takes a rectangle.
  EXPECT_TRUE(display->CmdDeleteContext(uint8_t{200}));
  EXPECT_EQ(renderer.decodersInUse, 0);
}

TEST_F(DecodeContextsTest, AKeyedFrameWithoutItsContextDrawsNothingAndIsNoFailure) {
  uint8_t ready = 0;
  BlitImageParams blit{kH264, 1};
  // Unlike the rectangle path, which makes a missing context on the first frame, a numbered one
  // must have been created before; here its frame is skipped and success returned.
  EXPECT_TRUE(display->DecodeAndRender(kH264, kFrame, sizeof kFrame, DecodeContextKey::ForNumber(3), 0, &ready, blit));
  EXPECT_TRUE(renderer.blits.empty());
}

TEST_F(DecodeContextsTest, ContextsBelongToTheirSurfaceAndGoWithIt) {
  uint64_t lastPoint = 0;
  ASSERT_TRUE(display->CmdCreateSurface(1, 64, 64, &lastPoint));
  ASSERT_TRUE(display->CmdChangeSurface(1, &lastPoint));
  ASSERT_TRUE(Frame(kH264, {0, 0, 40, 30}));
  ASSERT_TRUE(display->CmdChangeSurface(0, &lastPoint));
  EXPECT_FALSE(display->IsHwDecodeContext({0, 0, 40, 30}));  // not seen from surface 0
  // Surface 1 is not current at this point, so its contexts must be released by surface and not by
  // what is selected.
  ASSERT_TRUE(display->CmdDeleteSurface(1, &lastPoint));
  EXPECT_EQ(renderer.decodersInUse, 0);
}

TEST_F(DecodeContextsTest, TerminateGivesEveryDecoderBack) {
  ASSERT_TRUE(Frame(kH264, {0, 0, 40, 30}));
  ASSERT_TRUE(Frame(kH265, {50, 0, 90, 30}));
  display->Terminate();
  EXPECT_EQ(renderer.decodersInUse, 0);
  // The metrics gauge has to fall along with the decoders, or later frames would be counted on top
  // of ones that no longer exist.
  EXPECT_EQ(ovn::gfx::Metrics().hardwareDecoders.load(), 0);
}

TEST_F(DecodeContextsTest, ARectangleContextIsDeletedByItsRectangle) {
  ASSERT_TRUE(Frame(kH264, {0, 0, 40, 30}));
  EXPECT_TRUE(display->CmdDeleteContext(base::Rect{0, 0, 40, 30}));
  EXPECT_EQ(renderer.decodersInUse, 0);
  // After the delete the rectangle has no context, so this frame requests a new decoder for its
  // own codec.
  ASSERT_TRUE(Frame(kH265, {0, 0, 40, 30}));  // the rectangle goes on with another codec
  EXPECT_EQ(renderer.requests.back().codec, kH265);
}

}  // namespace
