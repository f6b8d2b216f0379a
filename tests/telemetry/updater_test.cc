#include "telemetry/vdqx_telemetry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "analytics_machine.h"
#include "fake_session.h"
#include "telemetry/client_id_store.h"
#include "telemetry/graphics_submission.h"
#include "telemetry/library/telemetry_clock.h"
#include "telemetry/telemetry_enums.h"
#include "trace_lines.h"
#include "win32/machine_testing.h"

namespace {

using namespace std::chrono_literals;
using ovn::gfx::telemetry::ClientMonitor;
using Telemetry::TelemetryClock;
using telemetry_testing::FakeSession;
using telemetry_testing::TraceLines;

bool Eventually(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TelemetryClock::UseManualTime();
    session_->SetLayout({{0, 0, 1920, 1080, 100, 0}});
    session_->MakeWindow({0, 0, 1920, 1080});
    session_->SetVersion("11.4");
  }

  // Moves the clock by one retry period once the thread waits for it.
  void NextPeriod() {
    const size_t waited = waits_;
    ASSERT_TRUE(Eventually([&] { return traces_.CountContaining("VdqxTelemetry waits") > waited; }));
    ++waits_;
    TelemetryClock::Advance(60s);
  }

  std::vector<nlohmann::json> GraphicsEvents() const {
    return machine_.EventsNamed(ovn::gfx::telemetry::kGraphicsEventName);
  }

  telemetry_testing::AnalyticsMachine machine_;
  TraceLines traces_{trace::DVQ_INFO | trace::DVQ_ERROR};
  std::shared_ptr<FakeSession> session_ = std::make_shared<FakeSession>();
  size_t waits_ = 0;
};

TEST_F(UpdaterTest, OneRunAPeriodAfterTheStartSendsTheGraphicsEvent) {
  VdqxTelemetry updater;
  updater.StartTelemetry(session_);
  updater.StartTelemetry(session_);
  NextPeriod();
  ASSERT_TRUE(Eventually([&] { return GraphicsEvents().size() == 1; }));
  EXPECT_EQ(GraphicsEvents()[0]["properties"]["dpiSetting"], "Matching");
  EXPECT_EQ(GraphicsEvents()[0]["properties"]["graphicsFrameworkVersion"], "11.4");
  EXPECT_EQ(GraphicsEvents()[0]["properties"]["sessionType"], "FullScreen");
  updater.AbortTelemetry();
  EXPECT_EQ(session_->runs, 1);
}

TEST_F(UpdaterTest, AClosedSessionNeverWaitsForThePeriod) {
  auto updater = std::make_unique<VdqxTelemetry>();
  updater->StartTelemetry(session_);
  ASSERT_TRUE(Eventually([&] { return traces_.CountContaining("VdqxTelemetry waits") == 1; }));
  const auto before = std::chrono::steady_clock::now();
  updater.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_EQ(session_->runs, 0);
  EXPECT_TRUE(GraphicsEvents().empty());
}

TEST_F(UpdaterTest, ACloseDuringARunWaitsForItsEvent) {
  session_->holdRun = true;
  auto updater = std::make_unique<VdqxTelemetry>();
  updater->StartTelemetry(session_);
  NextPeriod();
  ASSERT_TRUE(Eventually([&] { return session_->inRun.load(); }));
  std::atomic<bool> closed{false};
  std::thread close([&] {
    updater.reset();
    closed = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(closed);
  session_->holdRun = false;
  close.join();
  EXPECT_EQ(GraphicsEvents().size(), 1u);
}

TEST_F(UpdaterTest, ASessionNotReadyIsTriedAgainEachPeriod) {
  session_->SetVersion(std::nullopt);
  VdqxTelemetry updater;
  updater.StartTelemetry(session_);
  NextPeriod();
  ASSERT_TRUE(Eventually([&] { return session_->runs == 1; }));
  NextPeriod();
  ASSERT_TRUE(Eventually([&] { return session_->runs == 2; }));
  // A run is counted as it starts and reads the version later: the session becomes ready only once the second run
  // has ended and the thread waits again, or that run would already find it ready.
  ASSERT_TRUE(Eventually([&] { return traces_.CountContaining("VdqxTelemetry waits") == 3; }));
  session_->SetVersion("12.0");
  NextPeriod();
  ASSERT_TRUE(Eventually([&] { return GraphicsEvents().size() == 1; }));
  updater.AbortTelemetry();
  EXPECT_EQ(session_->runs, 3);
}

TEST_F(UpdaterTest, ThePeriodRunsOnTheTelemetryClock) {
  VdqxTelemetry updater;
  updater.StartTelemetry(session_);
  ASSERT_TRUE(Eventually([&] { return traces_.CountContaining("VdqxTelemetry waits") == 1; }));
  // Half a period later the thread still waits.
  TelemetryClock::Advance(30s);
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(traces_.CountContaining("UpdateTelemetryDpiAwareThreadProc ends"), 0u);
  TelemetryClock::Advance(30s);
  ASSERT_TRUE(Eventually([&] { return GraphicsEvents().size() == 1; }));
}

TEST_F(UpdaterTest, AMissingAnalyticsLibraryChangesNothingButATrace) {
  // The analytics library stays loaded once the process has loaded it: only a process of its own has not.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        machine_.HideAnalyticsLibrary();
        VdqxTelemetry updater;
        updater.StartTelemetry(session_);
        NextPeriod();
        ASSERT_TRUE(Eventually([&] {
          return traces_.CountContaining("ovn::gfx::telemetry::detail::Submit Failed to send telemetry") == 1;
        }));
        updater.AbortTelemetry();
        EXPECT_EQ(session_->runs, 1);
        EXPECT_TRUE(machine_.Events().empty());
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ClientIdentifier, SessionStartStoresTheIdentifierAndTracesOnlyItsLength) {
  const telemetry_testing::AnalyticsMachine machine;
  const TraceLines traces(trace::DVQ_INFO | trace::DVQ_ERROR);
  VdqxTelemetry updater;
  updater.UpdateTelemetryClientID();
  const std::string identifier = ovn::gfx::telemetry::GetClientId();
  EXPECT_THAT(identifier,
              ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  for (const std::string& line : traces.Lines()) EXPECT_EQ(line.find(identifier), std::string::npos) << line;
  EXPECT_EQ(updater.GetClientIdUtf8(), identifier);
}

TEST(ClientMonitorLayout, WindowAndEngineMonitorsMakeTheClientLayout) {
  using ovn::gfx::telemetry::BuildClientMonitorLayout;
  using ovn::gfx::telemetry::EngineMonitor;
  using ovn::gfx::telemetry::EngineMonitorLayout;
  const RECT window{100, 50, 900, 650};
  const EngineMonitorLayout one{0, {EngineMonitor{0, 0, 1920, 1080, 100, 125}}};
  const auto single = BuildClientMonitorLayout(one, false, window);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].left, 100);
  EXPECT_EQ(single[0].bottom, 650);
  EXPECT_EQ(single[0].dpi, 125);

  const EngineMonitorLayout two{0,
                                {EngineMonitor{0, 0, 1920, 1080, 100, 0}, EngineMonitor{1920, 0, 1280, 1024, 150, 0}}};
  const auto shifted = BuildClientMonitorLayout(two, false, window);
  ASSERT_EQ(shifted.size(), 2u);
  EXPECT_EQ(shifted[1].left, 2020);
  EXPECT_EQ(shifted[1].top, 50);
  EXPECT_EQ(shifted[1].right, 3300);
  EXPECT_EQ(shifted[1].bottom, 1074);
  EXPECT_EQ(shifted[1].dpi, 150);

  const auto seamless = BuildClientMonitorLayout(one, true, RECT{});
  EXPECT_EQ(seamless[0].right, 1920);
  EXPECT_EQ(seamless[0].left, 0);
}

TEST(ClientMonitorLayout, TheEngineRecordHoldsAtMostNineMonitors) {
  ovn::gfx::telemetry::EngineMonitorLayoutRecord record{};
  record[0] = 200;        // a count far beyond the record's room
  record[8] = 1;          // scaled coordinates
  record[20 + 8] = 0x80;  // the first monitor is 128 wide
  record[20 + 66] = 125;
  const auto layout = ovn::gfx::telemetry::ParseEngineMonitorLayout(record);
  EXPECT_EQ(layout.monitors.size(), 9u);
  EXPECT_EQ(layout.scaling, 1u);
  EXPECT_EQ(layout.monitors[0].width, 128u);
  EXPECT_EQ(layout.monitors[0].firstDpi, 125);
}

TEST(ClientMonitorLayout, DpiSettingAndSuperResolutionFollowTheirTables) {
  using namespace ovn::gfx::telemetry;
  using ovn::gfx::telemetry::None;
  EXPECT_EQ(DpiSettingFor(false, 1), OSScaling);
  EXPECT_EQ(DpiSettingFor(true, 1), Scaling);
  EXPECT_EQ(DpiSettingFor(true, 0), Matching);
  const std::pair<uint16_t, uint32_t> modes[] = {{0, None}, {1, IntelDlsr}, {2, None}, {3, NvidiaVsr}, {4, None}};
  for (const auto& [session, reported] : modes) EXPECT_EQ(SuperResolutionFor(session), reported) << session;
}

}  // namespace
