#include "telemetry/library/tracer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "recording_sink.h"
#include "telemetry/library/context.h"

namespace Telemetry {
namespace {

using namespace std::chrono_literals;
using testing::RecordingLogger;
using testing::RecordingSink;

// Waits (in real time, bounded) until the sink holds `count` events.
bool WaitForDeliveries(const RecordingSink& sink, size_t count) {
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (sink.Deliveries().size() < count) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class TracerTest : public ::testing::Test {
 protected:
  void SetUp() override { TelemetryClock::UseManualTime(); }

  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  Context context_{"Session", sink_, std::make_shared<RecordingLogger>()};
};

TEST_F(TracerTest, SendsOneEventAMinuteUntilItsDurationEnds) {
  context_.StartTracer(1, 3, {Property{.name = "p", .value = std::string("v"), .requirement = kOptional}});
  ASSERT_TRUE(WaitForDeliveries(*sink_, 1));
  for (size_t minute = 1; minute <= 5; ++minute) {
    TelemetryClock::Advance(1min);
    if (minute <= 3) {
      ASSERT_TRUE(WaitForDeliveries(*sink_, minute + 1)) << minute;
    }
  }
  std::this_thread::sleep_for(20ms);
  const auto deliveries = sink_->Deliveries();
  EXPECT_EQ(deliveries.size(), 4u);
  EXPECT_EQ(deliveries[0].event.type, kTracerEventType);
  EXPECT_EQ(deliveries[0].event.name, kTracerEventName);
  EXPECT_EQ(deliveries[0].properties.at(0).second, "v");
}

TEST_F(TracerTest, APeriodOfZeroWaitsAMinuteInsteadOfSpinning) {
  context_.StartTracer(0, std::nullopt, {});
  ASSERT_TRUE(WaitForDeliveries(*sink_, 1));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(sink_->Deliveries().size(), 1u);
  TelemetryClock::Advance(1min);
  EXPECT_TRUE(WaitForDeliveries(*sink_, 2));
  context_.StopTracer();
}

TEST_F(TracerTest, StopEndsTheNewestTracerAtOnce) {
  auto olderSink = std::make_shared<RecordingSink>();
  Context older("Older", olderSink, MakeNullLogger());
  older.StartTracer(1, std::nullopt, {});
  context_.StartTracer(1, std::nullopt, {});
  context_.StartTracer(1, std::nullopt, {});
  ASSERT_TRUE(WaitForDeliveries(*sink_, 2));
  ASSERT_TRUE(WaitForDeliveries(*olderSink, 1));
  context_.StopTracer();
  std::this_thread::sleep_for(20ms);
  TelemetryClock::Advance(1min);
  // The first tracer of the context still runs; the stopped one sends no more.
  ASSERT_TRUE(WaitForDeliveries(*sink_, 3));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(sink_->Deliveries().size(), 3u);
  older.StopTracer();
}

// The process ends with this tracer still running: its thread is stopped and joined as the module goes.
TEST_F(TracerTest, ATracerLeftRunningEndsWithTheModule) {
  context_.StartTracer(1, std::nullopt, {});
  ASSERT_TRUE(WaitForDeliveries(*sink_, 1));
}

TEST_F(TracerTest, ANonPositiveDurationEndsOnceTheClockMoves) {
  TelemetryClock::Advance(1s);
  const auto deadline = DeadlineAfterMinutes(0);
  Tracer tracer(deadline, {}, sink_, MakeNullLogger());
  EXPECT_TRUE(tracer.IsActive());
  TelemetryClock::Advance(1ns);
  EXPECT_FALSE(tracer.IsActive());
  EXPECT_EQ(DeadlineAfterMinutes(-5), TelemetryClock::Now());
  EXPECT_EQ(DeadlineAfterMinutes(INT64_MAX), TelemetryClock::time_point::max());
}

}  // namespace
}  // namespace Telemetry
