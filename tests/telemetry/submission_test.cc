#include "telemetry/graphics_submission.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "analytics_machine.h"
#include "telemetry/client_id_store.h"
#include "telemetry/telemetry.h"
#include "telemetry/telemetry_requests.h"
#include "trace_lines.h"

namespace ovn::gfx::telemetry {
namespace {

using telemetry_testing::AnalyticsMachine;
using telemetry_testing::TraceLines;

class SubmissionTest : public ::testing::Test {
 protected:
  // Each test submits a collector of its own: the process keeps one across sessions.
  SubmissionTest() { Telemetry::Instance().Reset(); }

  AnalyticsMachine machine_;
};

TEST_F(SubmissionTest, TheGraphicsEventCarriesTheRecordAndTheClientIdentifier) {
  SetClientId("0f8fad5b-d9cb-469f-a165-70867728950e");
  SetDPISetting(Scaling);
  SetGraphicsFrameworkVersion("11.4");
  Telemetry::Instance().GetCollector()->AddMonitorData(1920, 1080, true, 100, false, 8, "Vendor");
  Submit();
  const auto events = machine_.EventsNamed(kGraphicsEventName);
  ASSERT_EQ(events.size(), 1u);
  const auto& properties = events[0]["properties"];
  EXPECT_EQ(properties["dpiSetting"], "Scaling");
  EXPECT_EQ(properties["graphicsFrameworkVersion"], "11.4");
  EXPECT_EQ(properties["monitorCount"], "1");
  EXPECT_EQ(properties["codecs"], "[  ]");
  // Empty texts are left out of the event.
  EXPECT_FALSE(properties.contains("sessionType"));
  EXPECT_EQ(events[0]["configuration"]["clientId"], "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(events[0]["configuration"]["applicationId"], "Orvane.HaldenApp.Win.Prod");
}

TEST_F(SubmissionTest, AClientIdentifierNeverSetIsSentEmpty) {
  // The client identifier is the process's and cannot be emptied: only a process of its own has none yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Submit();
        const auto events = machine_.EventsNamed(kGraphicsEventName);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["configuration"]["clientId"], "");
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SubmissionTest, TheFallbackIsSentOncePerProcess) {
  // Only a process of its own has not sent the fallback yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SubmitHWToSWFallback();
        SubmitHWToSWFallback();
        const auto events = machine_.EventsNamed(kFallbackEventName);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["properties"], nlohmann::json({{"hwToSWFallback", "true"}}));
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SubmissionTest, AFailedFallbackIsTriedAgainByTheNextNotice) {
  // The fallback is sent once per process: only a process of its own has not sent it yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const TraceLines traces(trace::DVQ_ERROR);
        machine_.HideAnalyticsLibrary();
        SubmitHWToSWFallback();
        EXPECT_TRUE(machine_.Events().empty());
        EXPECT_EQ(traces.CountContaining(
                      "ovn::gfx::telemetry::detail::SubmitHWToSWFallback Failed to send telemetry to QEL!"),
                  1u);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Install\\YRA Client");
        SubmitHWToSWFallback();
        SubmitHWToSWFallback();
        EXPECT_EQ(machine_.EventsNamed(kFallbackEventName).size(), 1u);
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SubmissionTest, ARefusedRequestIsOneErrorLineAndChangesNothing) {
  const TraceLines traces(trace::DVQ_ERROR);
  SetGraphicsFrameworkVersion("12.0");
  SetGraphicsFrameworkVersion("");
  SetSuperResolutionSupport(9);
  EXPECT_EQ(traces.Lines().size(), 2u);
  EXPECT_EQ(traces.CountContaining("SetGraphicsFrameworkVersion invalid graphicsFrameworkVersion!"), 1u);
  EXPECT_EQ(Telemetry::Instance().GetCollector()->GetData().graphicsFrameworkVersion, "12.0");
  SetSessionType(Windowed);
  EXPECT_EQ(Telemetry::Instance().GetCollector()->GetData().sessionType, "Windowed");
}

TEST(ClientIdStore, AnEmptyIdentifierKeepsThePreviousOne) {
  // The client identifier is the process's and cannot be emptied: only a process of its own has none yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EXPECT_EQ(GetClientId(), "");
        SetClientId("first");
        SetClientId("");
        EXPECT_EQ(GetClientId(), "first");
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TelemetrySingleton, ResetLeavesAnEmptyCollector) {
  Telemetry::Instance().GetCollector()->SetNPUCount(3);
  SetDPISetting(Matching);
  const ITelemetryCollector* fresh = Telemetry::Instance().Reset();
  EXPECT_EQ(fresh, Telemetry::Instance().GetCollector());
  EXPECT_EQ(fresh->GetData().npuCount, 0u);
  EXPECT_EQ(fresh->GetData().dpiSetting, "");
  EXPECT_EQ(fresh->GetData().superResolutionSupport, "None");
}

}  // namespace
}  // namespace ovn::gfx::telemetry
