#include "telemetry/library/analytics_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analytics_machine.h"
#include "recording_sink.h"
#include "telemetry/library/analytics_legacy_loader.h"
#include "telemetry/library/property_json.h"
#include "win32/files.h"
#include "win32/machine_testing.h"

namespace Telemetry {
namespace {

using ::testing::ElementsAre;
using testing::RecordingLogger;
using testing::RecordingSink;

Property Text(std::string name, std::string text, uint32_t requirement = kOptional) {
  return Property{.name = std::move(name), .value = std::move(text), .requirement = requirement};
}

const Event kGraphics{
    .type = "Session", .name = "Session.KVX.Graphics", .kind = StandardKind{}, .flag = 0, .sinkOptions = {}};

std::string FileText(const std::string& machinePath) {
  const std::u16string wide(machinePath.begin(), machinePath.end());
  std::ifstream file(win32::HostPath(wide.c_str()));
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class LocalFileSinkTest : public ::testing::Test {
 protected:
  win32::testing::ScopedTestMachine machine_;
  std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
};

TEST_F(LocalFileSinkTest, AppendsTypeNameAndOneLinePerProperty) {
  LocalFileSink sink(logger_, LocalFileSinkPath());
  ASSERT_TRUE(sink.Accept(kGraphics, {Text("a", "1")}));
  ASSERT_TRUE(sink.Accept(kGraphics, {Text("needed", "", kRequired)}));
  EXPECT_EQ(FileText(LocalFileSinkPath()),
            "Session\nSession.KVX.Graphics\na 1\n"
            "This event shall be omitted---\nSession\nSession.KVX.Graphics\nneeded \n");
  EXPECT_THAT(logger_->Informational(), ElementsAre("LocalFileSink: Writing debug to: " + LocalFileSinkPath()));
  EXPECT_THAT(LocalFileSinkPath(), ::testing::EndsWith("/YRATelemetryDebug.txt"));
}

TEST_F(LocalFileSinkTest, ReportsAFileThatCannotBeOpenedOrWritten) {
  LocalFileSink unopenable(logger_, "C:\\missing folder\\debug.txt");
  EXPECT_FALSE(unopenable.Accept(kGraphics, {}));
  LocalFileSink unwritable(logger_, LocalFileSinkPath());
  win32::testing::FailCall("WriteFile", 1, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(unwritable.Accept(kGraphics, {Text("a", "1")}));
  EXPECT_THAT(logger_->Errors(), ElementsAre("LocalFileSink: Error in opening file: C:\\missing folder\\debug.txt",
                                             "LocalFileSink: Error in writing file: " + LocalFileSinkPath()));
}

TEST_F(LocalFileSinkTest, FollowsNoLinkInTheTemporaryFolder) {
  const std::string path = LocalFileSinkPath();
  const std::u16string widePath(path.begin(), path.end());
  const std::filesystem::path file = win32::HostPath(widePath.c_str());
  const std::filesystem::path elsewhere = file.parent_path().parent_path() / "elsewhere.txt";
  { std::ofstream(elsewhere) << "kept\n"; }
  std::filesystem::create_symlink(elsewhere, file);
  LocalFileSink sink(logger_, path);
  EXPECT_FALSE(sink.Accept(kGraphics, {Text("a", "1")}));
  std::ifstream kept(elsewhere);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "kept");
  EXPECT_THAT(logger_->Errors(), ElementsAre("LocalFileSink: Error in opening file: " + path));
}

// With the local-file flag the context's events also go to the debug file, whatever the analytics library does.
TEST_F(LocalFileSinkTest, AContextWithTheLocalFileFlagWritesEachEventToTheDebugFile) {
  // The analytics library stays loaded once the process has loaded it: only a process of its own has not.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto context = CreateOvnAnalyticsContext("Session", true, logger_);
        EXPECT_FALSE(context->Send("Session.X", {Text("a", "1")}, uint32_t{0}))
            << "the analytics library is not loaded";
        EXPECT_EQ(FileText(LocalFileSinkPath()), "Session\nSession.X\na 1\n");
        EXPECT_THAT(logger_->Informational(),
                    ::testing::Contains("LocalFileSink: Writing debug to: " + LocalFileSinkPath()));
        EXPECT_THAT(logger_->Errors(), ElementsAre("CompositeSink was not able to accept the telemetry event"));
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CompositeSink, OffersEveryChildAndSucceedsOnlyWhenAllDo) {
  auto refusing = std::make_shared<RecordingSink>(Capabilities{6}, false);
  auto accepting = std::make_shared<RecordingSink>(Capabilities{2}, true);
  CompositeSink composite({refusing, accepting});
  EXPECT_FALSE(composite.Accept(kGraphics, {}));
  EXPECT_EQ(accepting->Deliveries().size(), 1u);
  EXPECT_EQ(composite.SupportedEvents(), (Capabilities{2, 6}));
  EXPECT_TRUE(CompositeSink({}).Accept(kGraphics, {}));
}

TEST(LoggedSink, ReportsEachDeliveryAndARefusal) {
  auto logger = std::make_shared<RecordingLogger>();
  LoggedSink logged(logger, std::make_shared<RecordingSink>(Capabilities{6}, false, "Inner"));
  EXPECT_FALSE(logged.Accept(kGraphics, {}));
  EXPECT_EQ(logged.Name(), "Logging-Wrapped Sink (Inner)");
  EXPECT_TRUE(logged.SupportedEvents().empty());
  EXPECT_THAT(logger->Informational(), ElementsAre("Inner has received an event"));
  EXPECT_THAT(logger->Errors(), ElementsAre("Inner was not able to accept the telemetry event"));
  EXPECT_TRUE(CreateNullSink()->Accept(kGraphics, {}));
}

TEST(AnalyticsContext, RefusesRequiredPropertiesAndLogsNothingItself) {
  // The child process ends without destructors: its machine lies inside this one, which goes at the end.
  win32::testing::ScopedTestMachine outer;
  // The analytics library stays loaded once the process has loaded it: only a process of its own has not.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        telemetry_testing::AnalyticsMachine machine;
        auto logger = std::make_shared<RecordingLogger>(LoggerFilter{LoggerFilter::none{}});
        const auto context = CreateOvnAnalyticsContext("Session", false, logger);
        EXPECT_FALSE(context->Send("Session.X", {Text("a", "1", kRequired)}, uint32_t{0}));
        EXPECT_TRUE(logger->Errors().empty());
        // Nothing in the context loads the older loader's library, so an optional event is not delivered either.
        EXPECT_FALSE(context->Send("Session.X", {Text("a", "1")}, uint32_t{0}));
        EXPECT_THAT(logger->Errors(), ElementsAre("OvnAnalyticsSink was not able to accept the telemetry event"));
        EXPECT_TRUE(machine.Events().empty());
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(OvnAnalyticsSink, SendsPairsAndTheLabelThroughTheOlderLoader) {
  telemetry_testing::AnalyticsMachine machine;
  ASSERT_TRUE(LoadAnalyticsLibraryLegacy(nullptr, false));
  OvnAnalyticsSink sink;
  EXPECT_TRUE(sink.Accept(kGraphics, {Text("a", "1"), Text("label", "first"), Text("empty", ""), Text("label", "L")}));
  EXPECT_TRUE(sink.Accept(kGraphics, {Text("needed", "", kRequired)}));
  const auto events = machine.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["label"], "L");
  EXPECT_EQ(events[0]["properties"], nlohmann::json({{"a", "1"}}));
}

TEST(PropertyJson, ConvertsBothWaysAndRefusesNonStrings) {
  EXPECT_EQ(PropertiesToJson({Text("a", "1"), Text("a", "2"), Text("b", "3")}),
            nlohmann::json({{"a", "2"}, {"b", "3"}}));
  Properties properties;
  EXPECT_THROW(JsonToProperties(nlohmann::json::parse(R"({"a":"1","n":2,"z":"3"})"), properties),
               nlohmann::json::type_error);
  ASSERT_EQ(properties.size(), 1u);
  EXPECT_EQ(properties[0].name, "a");
  try {
    JsonToProperties(nlohmann::json::parse(R"({"n":2})"), properties);
  } catch (const nlohmann::json::type_error& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("type must be string, but is "));
  }
}

}  // namespace
}  // namespace Telemetry
