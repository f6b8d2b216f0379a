// The decoding fallback as the frame flush reports it: a present that loses the device gives up image scaling and
// sends the fallback event, once per process.

#include <gtest/gtest.h>

#include <cstdlib>

#include "analytics_machine.h"
#include "protocol/images/flush_frame.h"
#include "protocol_fixture.h"
#include "recording_display.h"
#include "telemetry/graphics_submission.h"

namespace {

constexpr int32_t kPresentDeviceLost = 5;

class DeviceLostDisplay final : public protocol_test::RecordingDisplay {
 public:
  int32_t Flush(uint8_t, const ovn::gfx::WindowRecord*, ovn::gfx::FrameStatistics*) override {
    return kPresentDeviceLost;
  }
};

class FallbackTest : public protocol_test::ProtocolTest {
 protected:
  telemetry_testing::AnalyticsMachine machine_;
  DeviceLostDisplay display_;
};

TEST_F(FallbackTest, TwoFallbacksSendOneFallbackEvent) {
  // The fallback is sent once per process: only a process of its own has not sent it yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        session->display = &display_;
        for (int fallback = 0; fallback < 2; ++fallback) {
          session->imageScalingAllowed = 1;
          ASSERT_TRUE(FlushFrame(*session, 1, fallback + 1, 0, 0));
          EXPECT_EQ(session->imageScalingAllowed, 0u);
        }
        session->display = nullptr;
        const auto events = machine_.EventsNamed(ovn::gfx::telemetry::kFallbackEventName);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["properties"], nlohmann::json({{"hwToSWFallback", "true"}}));
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
