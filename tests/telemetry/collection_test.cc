#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "dxgi.h"
#include "dxgi_testing.h"
#include "telemetry/telemetry.h"
#include "telemetry/telemetry_requests.h"
#include "trace_lines.h"
#include "win32/machine_testing.h"
#include "win32/registry.h"

namespace ovn::gfx::telemetry {
namespace {

using win32::MonitorDescription;

MonitorDescription Monitor(RECT rect, UINT dpi, bool primary = false) {
  MonitorDescription monitor;
  monitor.rect = rect;
  monitor.work = rect;
  monitor.dpi = dpi;
  monitor.primary = primary;
  return monitor;
}

class MonitorCollectionTest : public ::testing::Test {
 protected:
  // Each test collects into a collector of its own: the process keeps one across sessions.
  MonitorCollectionTest() { Telemetry::Instance().Reset(); }
  ~MonitorCollectionTest() override { dxgi::testing::ResetAdapters(); }

  const TelemetryData& Collect(bool seamless, const ClientMonitorLayout& layout) {
    CollectMonitors(seamless, layout);
    return Telemetry::Instance().GetCollector()->GetData();
  }

  win32::testing::ScopedTestMachine machine_;
};

TEST_F(MonitorCollectionTest, AWindowCoveringItsMonitorIsFullScreen) {
  win32::testing::SetMonitors({Monitor({0, 0, 1920, 1080}, 96, true)});
  const TelemetryData& data = Collect(false, {ClientMonitor{0, 0, 1920, 1080, 100}});
  EXPECT_EQ(data.sessionType, "FullScreen");
  EXPECT_FALSE(data.virtualDisplay);
  ASSERT_EQ(data.monitors.size(), 1u);
  EXPECT_EQ(data.monitors[0].gpuVendor, "Microsoft Basic Render Driver");
  EXPECT_EQ(data.monitors[0].resolutionX, 1920u);
  EXPECT_EQ(data.monitors[0].dpi, 100u);
  EXPECT_TRUE(data.monitors[0].inSession);
}

TEST_F(MonitorCollectionTest, OneEntryOverTwoOutputsStaysWindowed) {
  win32::testing::SetMonitors({Monitor({0, 0, 1920, 1080}, 144, true), Monitor({1920, 0, 3840, 1080}, 120)});
  const TelemetryData& data = Collect(false, {ClientMonitor{1000, 100, 2500, 900, 150}});
  EXPECT_EQ(data.sessionType, "Windowed");
  ASSERT_EQ(data.monitors.size(), 2u);
  EXPECT_EQ(data.monitors[0].dpi, 150u);
  EXPECT_EQ(data.monitors[1].dpi, 125u);
  EXPECT_EQ(data.inSessionMonitorCount, 2u);
  // The second output runs at 125 percent against the session's 150.
  EXPECT_TRUE(data.virtualDisplay);
}

TEST_F(MonitorCollectionTest, MoreLayoutEntriesThanOutputsIsAVirtualDisplay) {
  win32::testing::SetMonitors({Monitor({0, 0, 1920, 1080}, 96, true)});
  const TelemetryData& data =
      Collect(false, {ClientMonitor{0, 0, 960, 1080, 100}, ClientMonitor{960, 0, 1920, 1080, 100}});
  EXPECT_EQ(data.sessionType, "FullScreen");
  EXPECT_EQ(data.inSessionMonitorCount, 1u);
  EXPECT_TRUE(data.virtualDisplay);
}

TEST_F(MonitorCollectionTest, SeamlessMarksEveryOutputButCountsOnlyTheOverlapping) {
  win32::testing::SetMonitors({Monitor({0, 0, 1920, 1080}, 96, true), Monitor({1920, 0, 3840, 1080}, 96)});
  const TelemetryData& data = Collect(true, {ClientMonitor{0, 0, 1920, 1080, 100}});
  EXPECT_EQ(data.sessionType, "Seamless");
  EXPECT_TRUE(data.monitors[1].inSession);
  EXPECT_EQ(data.inSessionMonitorCount, 1u);
}

TEST_F(MonitorCollectionTest, AnOutputWithoutDpiIsLeftOutAndTheRestStays) {
  win32::testing::SetMonitors(
      {Monitor({0, 0, 1920, 1080}, 96, true), Monitor({1920, 0, 3840, 1080}, 0), Monitor({3840, 0, 5760, 1080}, 96)});
  dxgi::AdapterDescription hdr{
      .description = u"HDR Adapter",
      .vendorId = 0x10de,
      .software = false,
      .outputs = {{{.monitorIndex = 2, .colorSpace = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, .bitsPerColor = 10}}}};
  dxgi::testing::SetAdapters({dxgi::AdapterDescription{}, hdr});
  const TelemetryData& data = Collect(false, {ClientMonitor{0, 0, 1920, 1080, 100}});
  ASSERT_EQ(data.monitors.size(), 3u);
  EXPECT_EQ(data.monitors[0].resolutionX, 1920u);
  EXPECT_EQ(data.monitors[2].gpuVendor, "HDR Adapter");
  EXPECT_TRUE(data.monitors[2].hdr);
  EXPECT_EQ(data.monitors[2].colorBits, 10u);
  EXPECT_EQ(data.sessionType, "FullScreen");
}

TEST_F(MonitorCollectionTest, AnEmptyLayoutIsRefusedWithoutTouchingTheSessionType) {
  const telemetry_testing::TraceLines traces(trace::DVQ_ERROR);
  Collect(false, {});
  EXPECT_EQ(traces.CountContaining("ovn::gfx::telemetry::Telemetry::CollectMonitors invalid client monitor layout!"),
            1u);
  EXPECT_EQ(Telemetry::Instance().GetCollector()->GetData().sessionType, "");
}

class CodecCollectionTest : public ::testing::Test {
 protected:
  // Each test collects into a collector of its own: the process keeps one across sessions.
  CodecCollectionTest() { Telemetry::Instance().Reset(); }

  static void Result(const std::u16string& adapter, const std::u16string& codec, const std::u16string& format,
                     DWORD supported, std::optional<DWORD> fps) {
    const std::u16string path =
        u"SOFTWARE\\Orvane\\YRA Client\\Engine\\Configuration\\Advanced\\Modules\\GfxRender\\DecoderCaps\\" + adapter +
        u"\\" + codec + u"\\" + format;
    RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), u"Supported", REG_DWORD, &supported, sizeof supported);
    if (fps) RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), u"FramePerSecond", REG_DWORD, &*fps, sizeof *fps);
  }

  win32::testing::ScopedTestMachine machine_;
};

TEST_F(CodecCollectionTest, WithoutResultsThereAreNoCodecs) {
  CollectCodecs();
  EXPECT_TRUE(Telemetry::Instance().GetCollector()->GetData().codecs.empty());
}

TEST_F(CodecCollectionTest, EveryAdapterMergesAndABadEntryIsLeftOut) {
  Result(u"AdapterA", u"H264", u"Yuv420", 1, 240);
  Result(u"AdapterA", u"H265", u"Yuv420", 0, 90);
  Result(u"AdapterA", u"H265", u"Yuv444_8Bit", 1, std::nullopt);
  Result(u"AdapterA", u"AV1", u"Yuv420", 1, 0);
  Result(u"AdapterB", u"H264", u"Yuv420", 1, 60);
  Result(u"AdapterB", u"H264", u"Yuv422", 1, 45);
  CollectCodecs();
  const auto& codecs = Telemetry::Instance().GetCollector()->GetData().codecs;
  ASSERT_EQ(codecs.size(), 1u);
  EXPECT_EQ(codecs[0].name, "H264");
  ASSERT_EQ(codecs[0].colorSpaces.size(), 2u);
  EXPECT_EQ(codecs[0].colorSpaces[0].fps, 240u);
  EXPECT_EQ(codecs[0].colorSpaces[1].name, "Yuv422");
}

TEST(NpuCount, DXCoreCountsTheMachinesNeuralProcessors) {
  win32::testing::ScopedTestMachine machine;
  // Only a process of its own has not counted the processors yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dxgi::AdapterDescription npu;
        npu.kind = dxgi::AdapterKind::kNeuralProcessor;
        dxgi::testing::SetAdapters({dxgi::AdapterDescription{}, npu, npu});
        CollectNPUs();
        dxgi::testing::ResetAdapters();
        EXPECT_EQ(Telemetry::Instance().GetCollector()->GetData().npuCount, 2u);
        // Counted once per process.
        EXPECT_EQ(GetNPUCount(), 2u);
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(NpuCount, AMachineWithoutNeuralProcessorsHasNone) {
  win32::testing::ScopedTestMachine machine;
  // The processors are counted once per process: only a process of its own has not counted them yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EXPECT_EQ(GetNPUCount(), 0u);
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ovn::gfx::telemetry
