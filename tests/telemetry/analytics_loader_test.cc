#include "telemetry/library/ovn_analytics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "analytics_machine.h"
#include "telemetry/library/analytics_install_folder.h"
#include "telemetry/library/analytics_legacy_loader.h"
#include "win32/files.h"

namespace Telemetry {
namespace {

// The machine path of a fixture library, named as a Windows library.
std::string FixturePath(const std::string& hostPath) {
  std::string path;
  for (char16_t unit : win32::MachinePath(hostPath)) path.push_back(static_cast<char>(unit));
  return path.substr(0, path.size() - std::string(".so").size()) + ".dll";
}

struct Strings {
  std::string applicationId = "app", platform = "Windows", clientId = "client", key = "secret-key",
              discoveryFile = "C:\\d.txt", endpoint = "https://e.invalid/", product = "p", version = "1";
  OvnAnalyticsConfiguration Block() const {
    OvnAnalyticsConfiguration block{};
    block.applicationId = applicationId.c_str();
    block.platform = platform.c_str();
    block.clientId = clientId.c_str();
    block.key = key.c_str();
    block.discoveryFile = discoveryFile.c_str();
    block.endpoint = endpoint.c_str();
    block.product = product.c_str();
    block.version = version.c_str();
    block.enabled = kOvnAnalyticsEnabled;
    return block;
  }
};

class AnalyticsLoaderTest : public ::testing::Test {
 protected:
  telemetry_testing::AnalyticsMachine machine_;
};

TEST_F(AnalyticsLoaderTest, AnEmptyPathLoadsTheLibraryOfTheInstallFolderOnce) {
  OvnAnalytics analytics;
  EXPECT_TRUE(analytics.Load(""));
  EXPECT_TRUE(analytics.Load(""));
  analytics.Unload();
  // Nothing of the library may be called after it is gone.
  EXPECT_EQ(analytics.LogEvent("t", "n", nullptr, 1), 0);
  EXPECT_EQ(analytics.GetCachedQelConnectivity(), 0);
}

TEST_F(AnalyticsLoaderTest, WithoutAnInstalledLibraryEverySendReturnsZero) {
  machine_.HideAnalyticsLibrary();
  OvnAnalytics analytics;
  EXPECT_FALSE(analytics.Load(""));
  OvnAnalyticsEventRecord record{};
  record.name = "n";
  EXPECT_EQ(analytics.LogEventWithPropertiesV2(&record, true, 1), 0);
  EXPECT_EQ(analytics.ForceLogEvent(&record), 0);
}

TEST_F(AnalyticsLoaderTest, OptionalFunctionsMayBeMissingButTheV2SendMayNot) {
  OvnAnalyticsEventRecord record{};
  record.name = "n";
  OvnAnalytics withoutForce;
  EXPECT_TRUE(withoutForce.Load(FixturePath(VDQX_ANALYTICS_WITHOUT_FORCE)));
  EXPECT_EQ(withoutForce.ForceLogEvent(&record), 0);
  EXPECT_EQ(withoutForce.LogEventWithPropertiesV2(&record, true, 1), 7);

  OvnAnalytics withoutV2;
  EXPECT_FALSE(withoutV2.Load(FixturePath(VDQX_ANALYTICS_WITHOUT_V2)));
  EXPECT_EQ(withoutV2.LogEventWithPropertiesV2(&record, true, 1), 0);
  // The library stays loaded and what it has stays usable.
  EXPECT_EQ(withoutV2.ForceLogEvent(&record), 7);
}

TEST_F(AnalyticsLoaderTest, RelativeAndOverlongPathsAreNeverLoaded) {
  // The analytics library stays loaded once the process has loaded it: only a process of its own has not.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        OvnAnalytics relative;
        EXPECT_FALSE(relative.Load("Pelorin\\AnalyticsInterface.dll"));
        OvnAnalytics overlong;
        EXPECT_FALSE(overlong.Load("C:\\" + std::string(300, 'a') + "\\AnalyticsInterface.dll"));
        EXPECT_FALSE(LoadAnalyticsLibraryLegacy(("C:\\" + std::string(300, 'a')).c_str(), true));
        EXPECT_EQ(LegacyLogEventWithProperties("t", "n", nullptr, 1, nullptr, 0, true), 0);
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(AnalyticsLoaderTest, TheFirstCompleteConfigurationStays) {
  OvnAnalytics analytics;
  Strings strings;
  strings.key.clear();
  EXPECT_FALSE(analytics.Configure(strings.Block()));
  OvnAnalyticsConfiguration incomplete = Strings{}.Block();
  incomplete.version = nullptr;
  EXPECT_FALSE(analytics.Configure(incomplete));
  EXPECT_FALSE(analytics.IsConfigured());

  const Strings first;
  EXPECT_TRUE(analytics.Configure(first.Block()));
  Strings second;
  second.clientId = "another";
  analytics.Configure(second.Block());
  ASSERT_TRUE(analytics.Load(""));
  OvnAnalyticsEventRecord record{};
  record.name = "Session.Test";
  ASSERT_NE(analytics.LogEventWithPropertiesV2(&record, true, 1), 0);
  const auto events = machine_.EventsNamed("Session.Test");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["serviceConfiguration"]["clientId"], "client");
  EXPECT_FALSE(events[0]["serviceConfiguration"].contains("key"));
}

// The configuration's custom dimensions are the analytics object's own copies, sent with every event.
TEST_F(AnalyticsLoaderTest, CustomDimensionsAreCopiedAndTravelWithEachEvent) {
  OvnAnalytics analytics;
  const Strings strings;
  std::string name = "tenant", value = "t1";
  const OvnAnalyticsPair dimensions[] = {{name.c_str(), value.c_str()}};
  OvnAnalyticsConfiguration block = strings.Block();
  block.customDimensions = dimensions;
  block.customDimensionCount = 1;
  ASSERT_TRUE(analytics.Configure(block));
  name = "overwritten";
  value = "by the caller";
  ASSERT_TRUE(analytics.Load(""));
  OvnAnalyticsEventRecord record{};
  record.name = "Session.Dimensions";
  ASSERT_NE(analytics.LogEventWithPropertiesV2(&record, true, 1), 0);
  const auto events = machine_.EventsNamed("Session.Dimensions");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["customDimensions"], nlohmann::json({{"tenant", "t1"}}));

  OvnAnalyticsConfiguration disabled = strings.Block();
  disabled.enabled = 0;
  EXPECT_EQ(OvnAnalytics::GetInstanceIfEnabled(disabled), nullptr);
  EXPECT_EQ(OvnAnalytics::GetInstanceIfEnabled(strings.Block()), OvnAnalytics::GetInstance(strings.Block()));
}

TEST_F(AnalyticsLoaderTest, TheLegacyLoaderFindsTheLibraryInTheInstallFolder) {
  char folder[kAnalyticsPathBytes];
  ASSERT_TRUE(GetInstallFolderLegacy(folder, sizeof folder));
  EXPECT_TRUE(LoadAnalyticsLibraryLegacy(nullptr, false));
  EXPECT_TRUE(ResolveLegacyEntryPoints());
  const OvnAnalyticsPair pairs[] = {{"a", "1"}};
  EXPECT_EQ(LegacyLogEventWithProperties("Session", "Session.Legacy", nullptr, 1, pairs, 1, true), 1);
  EXPECT_EQ(machine_.EventsNamed("Session.Legacy").at(0)["properties"]["a"], "1");
}

TEST_F(AnalyticsLoaderTest, TheMachinesLibraryWritesEveryEventButNoSecret) {
  OvnAnalytics analytics;
  ASSERT_TRUE(analytics.Load(""));
  EXPECT_EQ(analytics.SetProperty("optIn", 1), 1);
  EXPECT_EQ(analytics.SetCustomDimension("tenant", "t1"), 1);
  EXPECT_EQ(analytics.LogEvent("Session", "Session.Plain", "label", 3), 1);
  EXPECT_EQ(analytics.LogEventWithZat("Session", "Session.Token", nullptr, 1, "token-secret"), 1);
  EXPECT_EQ(analytics.IsZatTokenExpired("token-secret", "issuer", "audience"), 1);
  EXPECT_EQ(analytics.GetCachedQelConnectivity(), 0);
  const auto plain = machine_.EventsNamed("Session.Plain");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0]["label"], "label");
  EXPECT_EQ(plain[0]["sessionDimensions"]["tenant"], "t1");
  EXPECT_EQ(plain[0]["sessionProperties"]["optIn"], 1);
  std::ifstream file(win32::MachineFolder() / "analytics.jsonl");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("token-secret"), std::string::npos);
}

TEST(KeyValueListToJson, WritesPairsAndRefusesAnOddList) {
  EXPECT_EQ(KeyValueListToJson({"a", "1", "b", "2"}), R"({"a":"1","b":"2"})");
  EXPECT_EQ(KeyValueListToJson({}), "");
  EXPECT_EQ(KeyValueListToJson({"q\"", "x"}), R"({"q\"":"x"})");
  EXPECT_THROW(KeyValueListToJson({"a", "1", "b"}), std::invalid_argument);
}

}  // namespace
}  // namespace Telemetry
