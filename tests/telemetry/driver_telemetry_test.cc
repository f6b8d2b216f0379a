// Telemetry through the built driver: a session on the engine, the telemetry clock moved past the retry period, and
// the events that the analytics library wrote to the machine.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "driver_fixture.h"
#include "dxgi_testing.h"
#include "telemetry/library/telemetry_clock.h"
#include "trace_lines.h"
#include "win32/machine_testing.h"
#include "win32/registry.h"

namespace driver_test {
namespace {

using namespace std::chrono_literals;
using Telemetry::TelemetryClock;

class DriverTelemetryTest : public DriverTest {
 protected:
  void SetUp() override {
    TelemetryClock::UseManualTime();
    DriverTest::SetUp();
  }

  std::vector<nlohmann::json> EventsNamed(const std::string& name) const {
    std::vector<nlohmann::json> events;
    std::ifstream file(machine_.folder() / "analytics.jsonl");
    for (std::string line; std::getline(file, line);) {
      nlohmann::json event = nlohmann::json::parse(line);
      if (event.value("name", "") == name) events.push_back(std::move(event));
    }
    return events;
  }

  bool Eventually(const std::function<bool()>& condition) const {
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  telemetry_testing::TraceLines traces_{trace::DVQ_INFO | trace::DVQ_ERROR};
};

TEST_F(DriverTelemetryTest, ASessionReportsItsMonitorsAndCodecsOncePastThePeriod) {
  win32::MonitorDescription wide;
  wide.rect = {0, 0, 2560, 1440};
  wide.work = wide.rect;
  wide.dpi = 144;
  win32::testing::SetMonitors({wide});
  dxgi::AdapterDescription npu;
  npu.kind = dxgi::AdapterKind::kNeuralProcessor;
  dxgi::testing::SetAdapters({dxgi::AdapterDescription{}, npu});
  const DWORD supported = 1;
  const DWORD fps = 240;
  const char16_t* format =
      u"SOFTWARE\\Orvane\\YRA Client\\Engine\\Configuration\\Advanced\\Modules\\GfxRender\\DecoderCaps\\Adapter\\H265\\"
      u"Yuv420";
  RegSetKeyValueW(HKEY_CURRENT_USER, format, u"Supported", REG_DWORD, &supported, sizeof supported);
  RegSetKeyValueW(HKEY_CURRENT_USER, format, u"FramePerSecond", REG_DWORD, &fps, sizeof fps);

  OpenSession();
  Play(server::Stream().Init(Init(0x1111)).EndOfFrame().Take());
  ASSERT_TRUE(Eventually([&] { return traces_.CountContaining("VdqxTelemetry waits") == 1; }));
  EXPECT_TRUE(EventsNamed("Session.KVX.Graphics").empty());
  TelemetryClock::Advance(60s);
  ASSERT_TRUE(Eventually([&] { return EventsNamed("Session.KVX.Graphics").size() == 1; }));
  TelemetryClock::Advance(60s);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);

  const auto events = EventsNamed("Session.KVX.Graphics");
  ASSERT_EQ(events.size(), 1u);
  const auto& properties = events[0]["properties"];
  EXPECT_EQ(properties["monitorCount"], "1");
  EXPECT_EQ(properties["npuCount"], "1");
  EXPECT_NE(properties["monitors"].get<std::string>().find("\"resolutionX\": 2560, \"resolutionY\": 1440"),
            std::string::npos)
      << properties["monitors"];
  EXPECT_NE(properties["monitors"].get<std::string>().find("\"dpi\": 150"), std::string::npos);
  EXPECT_EQ(properties["codecs"],
            "[ { \"name\": \"H265\", \"colorSpaces\": [ { \"name\": \"Yuv420\", \"fps\": 240 } ] } ]");
  EXPECT_EQ(properties["graphicsFrameworkVersion"].get<std::string>().rfind("pixman ", 0), 0u);
  EXPECT_EQ(events[0]["configuration"]["clientId"].get<std::string>().size(), 36u);
}

// The session window is a window of the machine: the graphics event tells which monitors it covers and whether it
// covers one whole.
TEST_F(DriverTelemetryTest, TheEventTellsWhichMonitorsTheSessionWindowCovers) {
  win32::MonitorDescription left;
  left.rect = {0, 0, 1920, 1080};
  left.work = left.rect;
  win32::MonitorDescription right = left;
  right.rect = right.work = {1920, 0, 3840, 1080};
  struct Case {
    const char* what;
    uint32_t width, height;
    int32_t x, y;
    const char* sessionType;
    std::vector<bool> inSession;
  } cases[] = {
      {"the whole first monitor", 1920, 1080, 0, 0, "FullScreen", {true, false}},
      {"part of the second monitor", 320, 240, 2000, 100, "Windowed", {false, true}},
  };
  size_t sessions = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++sessions;
    win32::testing::SetMonitors({left, right});
    std::filesystem::remove(machine_.folder() / "analytics.jsonl");
    OpenSession();
    window_.MoveTo(c.x, c.y);
    Play(server::Stream().Init(Init(0x1111, c.width, c.height)).Fill({0, 0, 0xFF}, {0, 0, 8, 8}).EndOfFrame().Take());
    ASSERT_TRUE(Eventually([&] { return traces_.CountContaining("VdqxTelemetry waits") == sessions; }));
    TelemetryClock::Advance(60s);
    ASSERT_TRUE(Eventually([&] { return EventsNamed("Session.KVX.Graphics").size() == 1; }));
    EXPECT_EQ(engine_->Close(), engine::status::kSuccess);

    const auto properties = EventsNamed("Session.KVX.Graphics").at(0)["properties"];
    EXPECT_EQ(properties["sessionType"], c.sessionType);
    const nlohmann::json monitors = nlohmann::json::parse(properties["monitors"].get<std::string>());
    ASSERT_EQ(monitors.size(), c.inSession.size()) << monitors;
    for (size_t i = 0; i < monitors.size(); ++i) EXPECT_EQ(monitors[i]["inSession"], c.inSession[i]) << monitors;
    window_.MoveTo(0, 0);
  }
}

TEST_F(DriverTelemetryTest, ClosingDoesNotWaitForThePeriodAndSendsNothing) {
  OpenSession();
  Play(server::Stream().Init(Init(0x2222)).EndOfFrame().Take());
  ASSERT_TRUE(Eventually([&] { return traces_.CountContaining("VdqxTelemetry waits") == 1; }));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  TelemetryClock::Advance(120s);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(EventsNamed("Session.KVX.Graphics").empty());
}

}  // namespace
}  // namespace driver_test
