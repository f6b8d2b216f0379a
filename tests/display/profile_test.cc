#include <gtest/gtest.h>

#include "display/frame_timings.h"
#include "display/profile.h"
#include "gfx/gfx_render.h"
#include "gfx/shared_gfx.h"

namespace {

using namespace ovn::gfx;

constexpr int64_t kMs = 1'000'000;

TEST(ProfileTest, StoppingATimerThatNeverStartedChangesNothing) {
  FrameTimingRecord record;
  ProfileCall call{&record.jpegTime, 0};
  EXPECT_EQ(call.Stop(), 0);
  EXPECT_EQ(record.jpegTime.totalMs, 0);
  Profile none(&record, kProfileTotalFrame);  // the frame is timed by the hooks only
  EXPECT_EQ(record.totalFrameTime.startNs, 0);
  Profile render(&record, kProfileRender);
  EXPECT_NE(record.renderTime.startNs, 0);
  render.Stop();
  EXPECT_EQ(record.renderTime.startNs, 0);
}

TEST(ProfileTest, CommandHooksTimeOnlyJpegRunLengthAndTheFrame) {
  RendererParams params;
  params.width = 4;
  params.height = 4;
  auto renderer = make_shared_gfx(GfxInitRenderer(&params));
  EXPECT_FALSE(ProfileCommandBegin(renderer.get(), kProfileRender));
  EXPECT_FALSE(ProfileCommandBegin(nullptr, kProfileJpeg));
  ASSERT_TRUE(ProfileCommandBegin(renderer.get(), kProfileTotalFrame));
  renderer->FrameTiming()->totalFrameTime.startNs -= 5 * kMs;
  EXPECT_GE(ProfileCommandEnd(renderer.get(), kProfileTotalFrame), 5.0f);
  EXPECT_GE(renderer->FrameTiming()->totalFrameTime.totalMs, 5);
  EXPECT_EQ(ProfileCommandEnd(renderer.get(), kProfileTotalFrame), 0.0f);  // not running any more
}

TEST(FrameTimingsTest, SamplesOlderThanASecondDropOut) {
  FrameTimingRecord record;
  FrameTimings window;
  record.rleTime.totalMs = 4;
  window.Update(record, 1 * kMs);
  EXPECT_EQ(record.rleTime.totalMs, 0);  // taken into the sample
  record.rleTime.totalMs = 2;
  window.Update(record, 601 * kMs);
  EXPECT_EQ(record.framesInLastSecond, 2u);
  EXPECT_FLOAT_EQ(record.rle, 3.0f);
  record.flushTime.totalMs = 6;
  window.Update(record, 1101 * kMs);
  EXPECT_EQ(record.framesInLastSecond, 2u);
  EXPECT_FLOAT_EQ(record.rle, 1.0f);
  EXPECT_FLOAT_EQ(record.flush, 3.0f);
  EXPECT_FLOAT_EQ(record.decodeSum, 1.0f);
  EXPECT_FLOAT_EQ(record.total, 4.0f);
}

TEST(FrameTimingsTest, AFrameWithoutCostsStillCounts) {
  FrameTimingRecord record;
  FrameTimings window;
  window.Update(record, kMs);
  EXPECT_EQ(record.framesInLastSecond, 1u);
  EXPECT_FLOAT_EQ(record.totalFrame, 0.0f);
}

}  // namespace
