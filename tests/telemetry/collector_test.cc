#include "telemetry/telemetry_collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "telemetry/telemetry_enums.h"

namespace ovn::gfx::telemetry {
namespace {

using detail::TelemetryCollector;

std::string RefusalOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "accepted";
}

TEST(TelemetryCollector, StartsWithNoneAndEmptyTexts) {
  const TelemetryCollector collector;
  const TelemetryData& data = collector.GetData();
  EXPECT_EQ(data.superResolutionSupport, "None");
  EXPECT_EQ(data.dpiSetting, "");
  EXPECT_EQ(data.sessionType, "");
  EXPECT_FALSE(data.virtualDisplay);
  EXPECT_EQ(data.monitorCount, 0u);
}

TEST(TelemetryCollector, StoresEnumerationsAsTheirTexts) {
  TelemetryCollector collector;
  collector.SetDPISetting(OSScaling);
  collector.SetSessionType(FullScreen);
  collector.SetSuperResolutionSupport(AmdFsr);
  EXPECT_EQ(collector.GetData().dpiSetting, "OSScaling");
  EXPECT_EQ(collector.GetData().sessionType, "FullScreen");
  EXPECT_EQ(collector.GetData().superResolutionSupport, "AmdFsr");
  EXPECT_THROW(collector.SetDPISetting(3), std::out_of_range);
  EXPECT_EQ(collector.GetData().dpiSetting, "OSScaling");
}

TEST(TelemetryCollector, RefusesEachInvalidArgumentWithItsOwnMessage) {
  TelemetryCollector collector;
  const std::string prefix = "ovn::gfx::telemetry::detail::TelemetryCollector::";
  EXPECT_EQ(RefusalOf([&] { collector.AddMonitorData(0, 1080, true, 100, false, 8, ""); }),
            prefix + "AddMonitorData invalid resolutionX!");
  EXPECT_EQ(RefusalOf([&] { collector.AddMonitorData(1920, 0, true, 100, false, 8, "v"); }),
            prefix + "AddMonitorData invalid resolutionY!");
  EXPECT_EQ(RefusalOf([&] { collector.AddMonitorData(1920, 1080, true, 0, false, 8, "v"); }),
            prefix + "AddMonitorData invalid dpi!");
  EXPECT_EQ(RefusalOf([&] { collector.AddMonitorData(1920, 1080, true, 100, false, 0, "v"); }),
            prefix + "AddMonitorData invalid colorBits!");
  EXPECT_EQ(RefusalOf([&] { collector.AddMonitorData(1920, 1080, true, 100, false, 8, ""); }),
            prefix + "AddMonitorData invalid gpuVendor!");
  EXPECT_EQ(RefusalOf([&] { collector.AddCodecData("", "Yuv420", 60); }), prefix + "AddCodecData invalid codecName!");
  EXPECT_EQ(RefusalOf([&] { collector.AddCodecData("H264", "", 60); }),
            prefix + "AddCodecData invalid colorSpaceName!");
  EXPECT_EQ(RefusalOf([&] { collector.AddCodecData("H264", "Yuv420", 0); }),
            prefix + "AddCodecData invalid colorSpaceFPS!");
  EXPECT_EQ(RefusalOf([&] { collector.SetGraphicsFrameworkVersion(""); }),
            prefix + "SetGraphicsFrameworkVersion invalid graphicsFrameworkVersion!");
  collector.SetMonitorCount(4);
  EXPECT_EQ(RefusalOf([&] { collector.SetMonitorCount(0); }), prefix + "SetMonitorCount invalid monitorCount!");
  EXPECT_EQ(RefusalOf([&] { collector.SetInSessionMonitorCount(0); }),
            prefix + "SetInSessionMonitorCount invalid inSessionMonitorCount!");
  EXPECT_EQ(RefusalOf([&] { collector.SetNPUCount(0); }), "accepted");
  EXPECT_EQ(collector.GetData().monitorCount, 4u);
  EXPECT_TRUE(collector.GetData().monitors.empty());
  EXPECT_TRUE(collector.GetData().codecs.empty());
}

TEST(TelemetryCollector, SeamlessMarksEveryMonitorWithoutRecountingThem) {
  TelemetryCollector collector;
  collector.AddMonitorData(1920, 1080, true, 100, false, 8, "A");
  collector.AddMonitorData(1280, 1024, false, 125, true, 10, "A");
  EXPECT_EQ(collector.GetData().monitorCount, 2u);
  EXPECT_EQ(collector.GetData().inSessionMonitorCount, 1u);
  collector.SetSessionType(Seamless);
  EXPECT_TRUE(collector.GetData().monitors[1].inSession);
  EXPECT_EQ(collector.GetData().inSessionMonitorCount, 1u);

  collector.SetVirtualDisplay(true);
  collector.ResetMonitors();
  EXPECT_TRUE(collector.GetData().monitors.empty());
  EXPECT_EQ(collector.GetData().monitorCount, 0u);
  EXPECT_EQ(collector.GetData().sessionType, "Seamless");
  EXPECT_TRUE(collector.GetData().virtualDisplay);
}

TEST(TelemetryCollector, KeepsTheFirstFpsOfEachCodecAndColourSpace) {
  TelemetryCollector collector;
  collector.AddCodecData("H265", "Yuv420", 60);
  collector.AddCodecData("H265", "Yuv420", 90);
  collector.AddCodecData("H264", "Yuv420", 120);
  collector.AddCodecData("H264", "Yuv444_8Bit", 30);
  const auto& codecs = collector.GetData().codecs;
  ASSERT_EQ(codecs.size(), 2u);
  EXPECT_EQ(codecs[0].name, "H265");
  ASSERT_EQ(codecs[0].colorSpaces.size(), 1u);
  EXPECT_EQ(codecs[0].colorSpaces[0].fps, 60u);
  ASSERT_EQ(codecs[1].colorSpaces.size(), 2u);
  EXPECT_EQ(codecs[1].colorSpaces[0].name, "Yuv420");
  EXPECT_EQ(codecs[1].colorSpaces[1].name, "Yuv444_8Bit");
}

}  // namespace
}  // namespace ovn::gfx::telemetry
