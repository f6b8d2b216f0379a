// Visually-ready tracking in a session of the built driver: the handlers' marks, the end-of-frame evaluation, the
// timers on the engine's clock and the notice that the engine hears (error code 88).

#include <algorithm>

#include "driver/driver_fixture.h"

namespace {

constexpr uint32_t kVisuallyReadyNotice = 88;
constexpr uint32_t kSettleMs = 750;
constexpr uint32_t kFailsafeMs = 15000;
constexpr server::Rgb kWhite{0xFF, 0xFF, 0xFF};

class SessionReadinessTest : public driver_test::DriverTest {
 protected:
  void TearDown() override {
    if (engine_) engine_->Close();
    driver_test::DriverTest::TearDown();
  }
  // A session on one client monitor of the given size, its server desktop 320 x 240.
  void OpenOnMonitor(uint32_t width, uint32_t height) {
    engine_->SetLayout(engine::SingleMonitorLayout(width, height));
    OpenSession();
    Play(server::Stream().Init(Init(8)).Take());
  }
  size_t Notices() const {
    const std::vector<uint32_t> codes = engine_->ErrorCodes();
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), kVisuallyReadyNotice));
  }
};

TEST_F(SessionReadinessTest, ASessionThatDrawsTheWholeMonitorIsReadyOnceDrawingPauses) {
  OpenOnMonitor(320, 240);
  Play(server::Stream().Fill(kWhite, {0, 0, 320, 120}).ScreenCopy({0, 0, 320, 120}, {0, 120}).EndOfFrame().Take());
  clock_.Advance(kSettleMs - 1);
  EXPECT_EQ(Notices(), 0u);
  clock_.Advance(1);
  EXPECT_EQ(Notices(), 1u);
  clock_.Advance(kFailsafeMs);
  Play(server::Stream().Fill(kWhite, {0, 0, 320, 240}).EndOfFrame().Take());
  clock_.Advance(kSettleMs);
  EXPECT_EQ(Notices(), 1u) << "readiness is told once a start";
}

TEST_F(SessionReadinessTest, DrawingInProgressWhenTheSettleTimeEndsWaitsForTheFrameEnd) {
  OpenOnMonitor(320, 240);
  Play(server::Stream().Fill(kWhite, {0, 0, 320, 240}).EndOfFrame().Take());
  Play(server::Stream().Fill(kWhite, {0, 0, 16, 16}).Take());
  clock_.Advance(kSettleMs);
  EXPECT_EQ(Notices(), 0u);
  Play(server::Stream().EndOfFrame().Take());
  EXPECT_EQ(Notices(), 1u);
}

// The grid is the client's monitor, not the server's desktop: a full desktop covers a quarter of it.
TEST_F(SessionReadinessTest, APartlyDrawnMonitorIsReadyByTheFailsafe) {
  OpenOnMonitor(640, 480);
  Play(server::Stream().Fill(kWhite, {0, 0, 320, 240}).EndOfFrame().Take());
  clock_.Advance(kSettleMs);
  EXPECT_EQ(Notices(), 0u);
  clock_.Advance(kFailsafeMs - kSettleMs - 1);
  EXPECT_EQ(Notices(), 0u);
  clock_.Advance(1);
  EXPECT_EQ(Notices(), 1u);
}

TEST_F(SessionReadinessTest, ACloseWithTimersArmedLeavesNoneAndTheNextSessionIsToldOnce) {
  OpenOnMonitor(320, 240);
  Play(server::Stream().Fill(kWhite, {0, 0, 320, 240}).EndOfFrame().Take());
  ASSERT_EQ(engine_->Close(), engine::status::kSuccess);
  EXPECT_EQ(engine_->TimersAlive(), 0u);
  clock_.Advance(kFailsafeMs);
  EXPECT_EQ(Notices(), 0u);

  OpenOnMonitor(320, 240);
  Play(server::Stream().Fill(kWhite, {0, 0, 320, 240}).EndOfFrame().Take());
  clock_.Advance(kSettleMs);
  EXPECT_EQ(Notices(), 1u);
}

// The engine that reports a known position of value 0 is not ready for the notice.
TEST_F(SessionReadinessTest, AnEngineThatIsNotReadyForTheNoticeHearsNone) {
  engine::PositionInfo notReady{};
  notReady.available = 1;
  engine_->SetPosition(notReady);
  OpenOnMonitor(320, 240);
  Play(server::Stream().Fill(kWhite, {0, 0, 320, 240}).EndOfFrame().Take());
  clock_.Advance(kFailsafeMs);
  EXPECT_EQ(Notices(), 0u);
}

}  // namespace
