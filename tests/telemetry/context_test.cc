#include "telemetry/library/context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recording_sink.h"

namespace Telemetry {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using testing::RecordingLogger;
using testing::RecordingSink;

Property Text(std::string name, std::string text, uint32_t requirement = kOptional) {
  return Property{.name = std::move(name), .value = std::move(text), .requirement = requirement};
}

Event StandardEvent(std::string name) {
  return Event{.type = "Session", .name = std::move(name), .kind = StandardKind{}, .flag = 0, .sinkOptions = {}};
}

TEST(ContextSend, GivenPropertiesReplaceDefaultsInPlaceAndFollowThemInOrder) {
  auto sink = std::make_shared<RecordingSink>();
  Context context("Session", sink, std::make_shared<RecordingLogger>());
  context.SetDefaultProperty("a", std::string("default a"), kOptional);
  context.SetDefaultProperty("b", std::string("default b"), kOptional);

  ASSERT_TRUE(context.Send(StandardEvent("E"), {Text("c", "1"), Text("b", "2"), Text("c", "3")}));

  ASSERT_EQ(sink->Deliveries().size(), 1u);
  EXPECT_THAT(sink->Deliveries()[0].properties, ElementsAre(Pair("a", "default a"), Pair("b", "2"), Pair("c", "3")));
  EXPECT_EQ(context.GetDefaultPropertyText("b"), "default b");
}

TEST(ContextSend, ASinkWithoutTheCapabilityIsNeverCalled) {
  struct Case {
    EventKind kind;
    uint32_t requirement;
    Capabilities capabilities;
    bool sent;
  };
  const Case cases[] = {
      {StandardKind{}, kOptional, {}, true},
      {StandardKind{}, kRequired, {}, false},
      {StandardKind{}, kRequired, {kCapabilityRequiredProperties}, true},
      {OpaqueKind{}, kOptional, {}, false},
      {OpaqueKind{}, kOptional, {kCapabilityOpaqueKind}, true},
      {StandardKind{std::in_place_index<1>, "text"}, kOptional, {3}, false},
      {StandardKind{std::in_place_index<1>, "text"}, kOptional, {2}, true},
      {StandardKind{std::in_place_index<4>, "text"}, kOptional, {5}, true},
  };
  for (const Case& c : cases) {
    auto sink = std::make_shared<RecordingSink>(c.capabilities);
    auto logger = std::make_shared<RecordingLogger>();
    Context context("Session", sink, logger);
    Event event = StandardEvent("Session.Name");
    event.kind = c.kind;
    EXPECT_EQ(context.Send(event, {Text("p", "v", c.requirement)}), c.sent);
    EXPECT_EQ(sink->Deliveries().size(), c.sent ? 1u : 0u);
    if (!c.sent) {
      EXPECT_THAT(logger->Errors(), ElementsAre("Sink RecordingSink does not support Session/Session.Name"));
    }
  }
}

TEST(ContextSend, ARefusingSinkIsReportedAfterTheHandledLine) {
  auto sink = std::make_shared<RecordingSink>(Capabilities{}, false);
  auto logger = std::make_shared<RecordingLogger>(LoggerFilter{LoggerFilter::all{.details = true}});
  Context context("Session", sink, logger);
  EXPECT_FALSE(context.Send(StandardEvent("E"), {Text("p", "v")}));
  EXPECT_THAT(logger->Informational(), ElementsAre("Telemetry event Session/E has been handled by Telemetry::Context"));
  EXPECT_THAT(logger->Errors(), ElementsAre("Could not send telemetry event to sink"));
}

TEST(ContextSend, TheOverloadsBuildTheEventFromTheContextName) {
  auto sink = std::make_shared<RecordingSink>(Capabilities{2});
  Context context("Ctx", sink, MakeNullLogger());
  EXPECT_TRUE(context.Send("N1", {}, uint32_t{7}));
  EXPECT_TRUE(context.Send("N2", {}, StandardKind{std::in_place_index<1>, "t"}));
  const auto deliveries = sink->Deliveries();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[0].event.type, "Ctx");
  EXPECT_EQ(deliveries[0].event.flag, 7u);
  EXPECT_EQ(deliveries[1].event.name, "N2");
  EXPECT_EQ(deliveries[1].event.flag, 0u);
}

TEST(ContextSend, TheCListBecomesOptionalTextProperties) {
  auto sink = std::make_shared<RecordingSink>();
  auto logger = std::make_shared<RecordingLogger>();
  Context context("Session", sink, logger);
  TelemetryStringList* list = nullptr;
  EXPECT_FALSE(context.Send("E", list));
  ASSERT_TRUE(StringListReserve(&list, 2));
  EXPECT_FALSE(context.Send("E", list));
  EXPECT_THAT(logger->Informational(), IsEmpty());

  ASSERT_TRUE(StringListSet(&list, "a", "1"));
  ASSERT_TRUE(StringListSet(&list, "b", "2"));
  free(list->items[1].value);
  list->items[1].value = nullptr;
  EXPECT_TRUE(context.Send("E", list));
  EXPECT_THAT(sink->Deliveries()[0].properties, ElementsAre(Pair("a", "1"), Pair("b", "")));
  StringListFree(&list);
  EXPECT_EQ(list, nullptr);
}

TEST(LoggerFilter, OnlyMatchingEventsProduceTheHandledLineAndTracerEventsAlways) {
  const Event graphics = StandardEvent("Session.KVX.Graphics");
  const Event other = StandardEvent("Session.Other");
  const Event tracer{
      .type = kTracerEventType, .name = kTracerEventName, .kind = StandardKind{}, .flag = 0, .sinkOptions = {}};
  const RecordingLogger byName(LoggerFilter{LoggerFilter::byTypeAndName{"Session", "Session.KVX.Graphics", false}});
  EXPECT_TRUE(byName.ShouldLog(graphics));
  EXPECT_FALSE(byName.ShouldLog(other));
  EXPECT_TRUE(byName.ShouldLog(tracer));
  const RecordingLogger none(LoggerFilter{LoggerFilter::none{}});
  EXPECT_FALSE(none.ShouldLog(graphics));
  EXPECT_TRUE(none.ShouldLog(tracer));
  EXPECT_TRUE(none.ShowsDetails(tracer));
  const RecordingLogger byType(LoggerFilter{LoggerFilter::byType{"Session", true}});
  EXPECT_TRUE(byType.ShowsDetails(other));
  Event elsewhere = other;
  elsewhere.type = "Elsewhere";
  EXPECT_FALSE(byType.ShouldLog(elsewhere));
  EXPECT_FALSE(byType.ShowsDetails(elsewhere));
}

TEST(LoggerFilter, DetailsListTheLinesWhenTheFilterAsks) {
  RecordingLogger detailed(LoggerFilter{LoggerFilter::all{.details = true}});
  detailed.LogEventHandled(StandardEvent("E"), "Handler", {{"a", "1"}, {"b", "2"}});
  RecordingLogger plain(LoggerFilter{LoggerFilter::all{.details = false}});
  plain.LogEventHandled(StandardEvent("E"), "Handler", {{"a", "1"}});
  EXPECT_THAT(detailed.Informational(),
              ElementsAre("Telemetry event Session/E has been handled by Handler:\n\ta: 1\n\tb: 2"));
  EXPECT_THAT(plain.Informational(), ElementsAre("Telemetry event Session/E has been handled by Handler"));
}

}  // namespace
}  // namespace Telemetry
