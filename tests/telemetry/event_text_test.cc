#include "telemetry/event_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "telemetry/graphics_submission.h"

namespace ovn::gfx::telemetry {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

std::vector<std::pair<std::string, std::string>> Rendered(const ::Telemetry::Properties& properties) {
  std::vector<std::pair<std::string, std::string>> rendered;
  for (const auto& property : properties) {
    rendered.emplace_back(property.name, ::Telemetry::PropertyValueToString(property.value));
  }
  return rendered;
}

TEST(GraphicsEventProperties, AnEmptyCollectorGivesEmptyListsAndZeroCounts) {
  const detail::TelemetryCollector collector;
  EXPECT_THAT(Rendered(BuildGraphicsEventProperties(collector)),
              ElementsAre(Pair("superResolutionSupport", "None"), Pair("dpiSetting", ""), Pair("sessionType", ""),
                          Pair("virtualDisplay", "false"), Pair("graphicsFrameworkVersion", ""), Pair("npuCount", "0"),
                          Pair("monitorCount", "0"), Pair("inSessionMonitorCount", "0"), Pair("monitors", "[  ]"),
                          Pair("codecs", "[  ]")));
}

TEST(GraphicsEventProperties, MonitorsAndCodecsReadAsObjectLists) {
  detail::TelemetryCollector collector;
  collector.AddMonitorData(1920, 1080, true, 100, false, 8, "Microsoft Basic Render Driver");
  collector.AddMonitorData(3840, 2160, false, 150, true, 10, "Other");
  collector.AddCodecData("H264", "Yuv420", 120);
  collector.AddCodecData("H264", "Yuv444_8Bit", 30);
  const auto rendered = Rendered(BuildGraphicsEventProperties(collector));
  EXPECT_EQ(rendered[8].second,
            "[ { \"resolutionX\": 1920, \"resolutionY\": 1080, \"inSession\": true, \"dpi\": 100, \"hdr\": false, "
            "\"colorBits\": 8, \"gpuVendor\": \"Microsoft Basic Render Driver\" }, { \"resolutionX\": 3840, "
            "\"resolutionY\": 2160, \"inSession\": false, \"dpi\": 150, \"hdr\": true, \"colorBits\": 10, "
            "\"gpuVendor\": \"Other\" } ]");
  EXPECT_EQ(rendered[9].second,
            "[ { \"name\": \"H264\", \"colorSpaces\": [ { \"name\": \"Yuv420\", \"fps\": 120 }, { \"name\": "
            "\"Yuv444_8Bit\", \"fps\": 30 } ] } ]");
  EXPECT_EQ(rendered[6].second, "2");
  EXPECT_EQ(rendered[7].second, "1");
}

TEST(GraphicsEventProperties, AQuoteInANameCannotBreakTheRecord) {
  detail::TelemetryCollector collector;
  collector.AddMonitorData(800, 600, true, 100, false, 8, "Vendor \"X\" \\ 1\n");
  const auto rendered = Rendered(BuildGraphicsEventProperties(collector));
  EXPECT_EQ(rendered[8].second,
            "[ { \"resolutionX\": 800, \"resolutionY\": 600, \"inSession\": true, \"dpi\": 100, \"hdr\": false, "
            "\"colorBits\": 8, \"gpuVendor\": \"Vendor \\\"X\\\" \\\\ 1\\n\" } ]");
}

}  // namespace
}  // namespace ovn::gfx::telemetry
