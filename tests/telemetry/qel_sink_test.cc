#include "telemetry/library/qel_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "analytics_machine.h"
#include "telemetry/library/telemetry_build_settings.h"

namespace Telemetry::QEL {
namespace {

Property Text(std::string name, std::string text, uint32_t requirement = kOptional) {
  return Property{.name = std::move(name), .value = std::move(text), .requirement = requirement};
}

Event EventFor(std::optional<Metadata> metadata, uint32_t flag = 0) {
  Event event{.type = "Session", .name = "Session.Sink", .kind = StandardKind{}, .flag = flag, .sinkOptions = {}};
  if (metadata) event.sinkOptions[kQelSinkName] = *metadata;
  return event;
}

class QelSinkTest : public ::testing::Test {
 protected:
  telemetry_testing::AnalyticsMachine machine_;
  Sink sink_{BuildServiceConfiguration()};
};

TEST_F(QelSinkTest, SendsTheRenderedPropertiesWithoutLabelOrEmptyOptionalOnes) {
  ASSERT_TRUE(sink_.Accept(EventFor(Metadata{}),
                           {Text("a", "1"), Text("label", "hidden"), Text("empty", ""), Text("two", "", 2)}));
  const auto events = machine_.EventsNamed("Session.Sink");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["properties"], nlohmann::json({{"a", "1"}}));
  EXPECT_EQ(events[0].dump().find(kTelemetryAnalyticsKey), std::string::npos) << "the key stays out of the file";
  EXPECT_EQ(events[0]["standard"], 1);
  EXPECT_EQ(events[0]["standardFlag"], true);
  EXPECT_EQ(sink_.Name(), "QELSink");
  EXPECT_EQ(sink_.SupportedEvents(), (Capabilities{6, 7, 8}));
}

TEST_F(QelSinkTest, ModeAndFlagDecideTheRecordsBooleans) {
  ASSERT_TRUE(sink_.Accept(EventFor(Metadata{.mode = 5, .samplingRate = 1}, 3), {Text("a", "1")}));
  const auto events = machine_.EventsNamed("Session.Sink");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["standard"], 0);
  EXPECT_EQ(events[0]["standardFlag"], false);
}

TEST_F(QelSinkTest, RefusesWithoutItsOptionOrWithAnEmptyRequiredProperty) {
  EXPECT_FALSE(sink_.Accept(EventFor(std::nullopt), {Text("a", "1")}));
  Event otherType = EventFor(std::nullopt);
  otherType.sinkOptions[kQelSinkName] = std::string("not metadata");
  EXPECT_FALSE(sink_.Accept(otherType, {Text("a", "1")}));
  EXPECT_FALSE(sink_.Accept(EventFor(Metadata{}), {Text("a", "1"), Text("needed", "", kRequired)}));
  EXPECT_TRUE(machine_.Events().empty());
  EXPECT_THROW(BuildEventProperties({Text("needed", "", kRequired)}), MissingRequiredPropertyException);
  EXPECT_STREQ(MissingRequiredPropertyException("needed").what(), "Missing required property: needed");
}

TEST_F(QelSinkTest, SamplingUsesAGeneratorOfItsOwn) {
  EXPECT_FALSE(ShouldDropBySampling(0));
  EXPECT_FALSE(ShouldDropBySampling(1));
  std::srand(77);
  const int expected = std::rand();
  std::srand(77);
  int dropped = 0;
  for (int i = 0; i < 200; ++i) dropped += ShouldDropBySampling(2);
  EXPECT_EQ(std::rand(), expected);
  EXPECT_GT(dropped, 0);
  EXPECT_LT(dropped, 200);
  // A sampled-out event counts as delivered.
  int delivered = 0;
  for (int i = 0; i < 20; ++i) delivered += sink_.Accept(EventFor(Metadata{.mode = 0, .samplingRate = 1000000}), {});
  EXPECT_EQ(delivered, 20);
  EXPECT_LT(machine_.Events().size(), 20u);
}

TEST_F(QelSinkTest, TwoThreadsSendingTheirFirstEventsAllArrive) {
  constexpr int kEventsEach = 25;
  const auto send = [&] {
    Sink sink(BuildServiceConfiguration());
    for (int i = 0; i < kEventsEach; ++i) EXPECT_TRUE(sink.Accept(EventFor(Metadata{}), {Text("a", "1")}));
  };
  std::thread first(send);
  std::thread second(send);
  first.join();
  second.join();
  EXPECT_EQ(machine_.EventsNamed("Session.Sink").size(), 2u * kEventsEach);
}

TEST_F(QelSinkTest, TheConfigurationComesFromTheRegistryAndTheBuild) {
  Configuration defaults = BuildServiceConfiguration();
  EXPECT_EQ(defaults.clientId, "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(defaults.version, "00.0.0");
  EXPECT_EQ(defaults.applicationId, "Orvane.HaldenApp.Win.Prod");
  EXPECT_EQ(defaults.key, kTelemetryAnalyticsKey);
  EXPECT_EQ(defaults.endpoint,
            std::string("https://") + kTelemetryServiceHost + "/telemetry/Orvane.HaldenApp.Win.Prod/");
  EXPECT_THAT(defaults.discoveryFile, ::testing::EndsWith("qelDiscovery.txt"));

  const std::u16string guid = u"11111111-2222-3333-4444-555555555555";
  const std::u16string version = u"24.3.1";
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Orvane\\Brimble", u"Guid", REG_EXPAND_SZ, guid.c_str(),
                  static_cast<DWORD>((guid.size() + 1) * 2));
  RegSetKeyValueW(HKEY_LOCAL_MACHINE,
                  u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvaneWendlowPackWeb",
                  u"DisplayVersion", REG_SZ, version.c_str(), static_cast<DWORD>((version.size() + 1) * 2));
  const Configuration read = BuildServiceConfiguration();
  EXPECT_EQ(read.clientId, "11111111-2222-3333-4444-555555555555");
  EXPECT_EQ(read.version, "24.3.1");

  const DWORD notText = 5;
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Orvane\\Brimble", u"Guid", REG_DWORD, &notText,
                  sizeof notText);
  EXPECT_EQ(BuildServiceConfiguration().clientId, "00000000-0000-0000-0000-000000000000");
}

}  // namespace
}  // namespace Telemetry::QEL
