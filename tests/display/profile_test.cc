/*
 * Checks how time is measured per frame and averaged over the last second. Profile objects and the
 * command hooks add elapsed nanoseconds to timers in a FrameTimingRecord; FrameTimings::Update
 * then takes those totals as one sample and writes the averages back in milliseconds. Tests move a
 * timer's start into the past or set totals directly, so none has to sleep.
 */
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
  // A start of 0 means the timer is not running, so Stop has nothing to add; otherwise it would
  // count all the time since the clock's zero.
  ProfileCall call{&record.jpegTime, 0};
  EXPECT_EQ(call.Stop(), 0);
  EXPECT_EQ(record.jpegTime.totalNs, 0);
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
  // Moving the start back by 5 ms makes the command look that long, whatever the real elapsed
  // time.
  renderer->FrameTiming()->totalFrameTime.startNs -= 5 * kMs;
  EXPECT_GE(ProfileCommandEnd(renderer.get(), kProfileTotalFrame), 5.0f);
  EXPECT_GE(renderer->FrameTiming()->totalFrameTime.totalNs, 5 * kMs);
  EXPECT_EQ(ProfileCommandEnd(renderer.get(), kProfileTotalFrame), 0.0f);  // not running any more
}

// Commands and timers far shorter than a millisecond: a frame of many of them must not count as free.
TEST(ProfileTest, ShortMeasurementsAddUpToWholeMilliseconds) {
  // 1000 measurements of 10 microseconds make 10 ms. Rounding each one to whole milliseconds
  // before adding would give 0.
  constexpr int kMeasurements = 1000;
  constexpr int64_t kTenMicroseconds = 10'000;
  RendererParams params;
  params.width = 4;
  params.height = 4;
  auto renderer = make_shared_gfx(GfxInitRenderer(&params));
  FrameTimingRecord& record = *renderer->FrameTiming();
  for (int i = 0; i < kMeasurements; ++i) {
    ASSERT_TRUE(ProfileCommandBegin(renderer.get(), kProfileTotalFrame));
    record.totalFrameTime.startNs -= kTenMicroseconds;
    EXPECT_LT(ProfileCommandEnd(renderer.get(), kProfileTotalFrame), 1.0f);
    Profile render(&record, kProfileRender);
    record.renderTime.startNs -= kTenMicroseconds;
    EXPECT_EQ(render.Stop(), 0);  // a timer still answers whole milliseconds
  }
  FrameTimings window;
  window.Update(record, kMs);
  EXPECT_GE(record.totalFrame, 10.0f);
  // The upper bound leaves room for the real time the loop takes on a slow machine.
  EXPECT_LT(record.totalFrame, 100.0f);
  EXPECT_GE(record.render, 10.0f);
  EXPECT_LT(record.render, 100.0f);
  EXPECT_GE(record.total, 10.0f);
}

TEST(FrameTimingsTest, SamplesOlderThanASecondDropOut) {
  FrameTimingRecord record;
  FrameTimings window;
  record.rleTime.totalNs = 4 * kMs;
  window.Update(record, 1 * kMs);
  EXPECT_EQ(record.rleTime.totalNs, 0);  // taken into the sample
  record.rleTime.totalNs = 2 * kMs;
  window.Update(record, 601 * kMs);
  EXPECT_EQ(record.framesInLastSecond, 2u);
  // Two samples are in the window: (4 + 2) / 2 = 3 ms.
  EXPECT_FLOAT_EQ(record.rle, 3.0f);
  record.flushTime.totalNs = 6 * kMs;
  // The first sample is now 1100 ms old and drops out. The samples from 601 and 1101 ms remain, so
  // run-length is (2 + 0) / 2 = 1, flush is (0 + 6) / 2 = 3, and the total is 4.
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
