/*
 * Checks session-wide display behaviour: the screen-sharing mask, the display factory, frame
 * counting with the frame rate limit, and blit notifications. The tests set fields of a fresh
 * session, call one protocol function, then compare return values, performance counters or the
 * packets held by the recorder.
 */
#include <gtest/gtest.h>

#include "display/display_map.h"
#include "images_fixture.h"
#include "protocol/images/bitmap_notifications.h"
#include "protocol/images/display_factory.h"
#include "protocol/images/flush_frame.h"

namespace images_test {
namespace {

// The query lambda captures nothing, so its answer lives here; it outlasts a test, and a test that
// depends on it must set it first.
bool captureAnswer = true;

class SessionDisplayTest : public protocol_test::ProtocolTest {
 protected:
  uint32_t MaskWith(uint32_t flags, uint32_t version = kPlatformLayerVersion2) {
    session->capabilities.flags43 = {1, flags};
    platform.version = version;
    platform.queryWardvaleScreenCapture = [] { return captureAnswer; };
    return DisplaySharingMask(*session);
  }
};

// The mask drops to 0 only with both flags set, exactly layer version 2 and a query that answers
// true. Flag 1 or 2 alone comes back unchanged, as does 3 under another version.
TEST_F(SessionDisplayTest, CaptureFlagsTakeSharingAwayOnlyWhenTheEngineAgrees) {
  captureAnswer = true;
  EXPECT_EQ(MaskWith(3), 0u);
  EXPECT_EQ(MaskWith(1), 1u);
  EXPECT_EQ(MaskWith(2), 2u);
  EXPECT_EQ(MaskWith(3, kPlatformLayerVersion1), 3u);
  EXPECT_EQ(MaskWith(3, kPlatformLayerVersion2 + 0x100), 3u);
  captureAnswer = false;
  EXPECT_EQ(MaskWith(3), 3u);
}

// With a limit of 2 the first creation succeeds and the second is refused.
TEST_F(SessionDisplayTest, TheFactoryMakesADisplayThatKeepsTheSurfaceLimit) {
  session->capabilities.oss.maxSurfaces = 2;
  std::unique_ptr<ovn::gfx::GfxDisplay> display = GetCreateGfxDisplayFactory()(*session);
  ASSERT_NE(display, nullptr);
  ovn::gfx::RendererParams params;
  params.width = 4;
  params.height = 4;
  ASSERT_TRUE(display->Initialize(ovn::gfx::make_shared_gfx(GfxInitRenderer(&params))));
  EXPECT_TRUE(display->CmdCreateSurface(1, 2, 2, nullptr));
  EXPECT_FALSE(display->CmdCreateSurface(2, 2, 2, nullptr));
}

// The second argument decides the counting: 1 adds a frame, 0 leaves the counter at 1.
TEST_F(SessionDisplayTest, AFrameWithoutADisplayIsStillCounted) {
  session->drewSinceFlush = 1;
  EXPECT_TRUE(FlushFrame(*session, 1, 7, 0, 0));
  EXPECT_EQ(session->performanceCounters[uint32_t(QxCounter::kFrameCount)], 1u);
  EXPECT_EQ(session->drewSinceFlush, 0u);
  EXPECT_TRUE(FlushFrame(*session, 0, 8, 0, 0));
  EXPECT_EQ(session->performanceCounters[uint32_t(QxCounter::kFrameCount)], 1u);
}

// The packet carries 1000 as E8 03, low byte first, while the counter keeps the uncapped 100000.
TEST_F(ImagesTest, TheFrameRateLimitGoesOutFromThe32ndCountedFrameAtMost1000) {
  session->capabilities.clientFpsLimit = 1;
  protocol_test::Recorder().packets.clear();
  for (int frame = 1; frame <= 31; ++frame) ASSERT_TRUE(FlushFrame(*session, 1, frame, 0, 0));
  EXPECT_TRUE(protocol_test::Recorder().packets.empty());
  ASSERT_TRUE(FlushFrame(*session, 1, 32, 0, 0));
  ASSERT_EQ(protocol_test::Recorder().packets.size(), 1u);
  EXPECT_EQ(protocol_test::Recorder().packets[0],
            (Bytes{31, 0xE8, 0x03}));  // no frame time yet: 100000 frames a second
  EXPECT_EQ(session->performanceCounters[uint32_t(QxCounter::kFpsLimit)], 100000u);
  EXPECT_GE(session->performanceCounters[uint32_t(QxCounter::kFps)], 1u);
}

// A pair of small values shares one byte, the second shifted by three: (2, 3) gives 3 * 8 + 2 =
// 0x1A. The rectangle goes as origin (1, 2), 0x11, then size (3, 4), 0x23.
TEST_F(SessionDisplayTest, BlitNotificationsTravelAsTheirPacketsSay) {
  NotifyBitmapDrawn(*session, 5, 2, 3, 23);
  NotifyBitmapDrawnFull(*session, {1, 2, 4, 6});
  ASSERT_EQ(protocol_test::Recorder().packets.size(), 2u);
  EXPECT_EQ(protocol_test::Recorder().packets[0], (Bytes{23, 5, 0x1A}));
  EXPECT_EQ(protocol_test::Recorder().packets[1], (Bytes{24, 0x11, 0x23}));
}

}  // namespace
}  // namespace images_test
