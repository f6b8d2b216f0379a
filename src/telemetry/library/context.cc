#include "telemetry/library/context.h"

#include <algorithm>

namespace Telemetry {

namespace {

constexpr const char* kContextHandlerName = "Telemetry::Context";

// Overwrites a property of the same name in place, searching from the front, or appends.
void Merge(Properties& into, const Property& property) {
  const auto same = std::find_if(into.begin(), into.end(), [&](const Property& p) { return p.name == property.name; });
  if (same == into.end()) {
    into.push_back(property);
    return;
  }
  same->value = property.value;
  same->requirement = property.requirement;
}

}  // namespace

Context::Context(std::string name, std::shared_ptr<Sink> sink, std::shared_ptr<Logger> logger)
    : name_(std::move(name)), logger_(std::move(logger)), sink_(std::move(sink)) {}

bool Context::Send(const Event& event, const Properties& properties) {
  Properties working;
  {
    const std::lock_guard lock(mutex_);
    working = defaultProperties;
  }
  for (const Property& property : properties) Merge(working, property);
  if (!IsSupported(event, working)) {
    logger_->LogError("Sink " + sink_->Name() + " does not support " + name_ + "/" + event.name);
    return false;
  }
  return SendToSink(sink_, event, logger_, working);
}

bool Context::Send(const std::string& name, const Properties& properties, const EventKind& kind, uint32_t flag) {
  const Event event{.type = name_, .name = name, .kind = kind, .flag = flag, .sinkOptions = {}};
  return Send(event, properties);
}

bool Context::Send(const std::string& name, const Properties& properties, uint32_t flag) {
  return Send(name, properties, EventKind{StandardKind{}}, flag);
}

bool Context::Send(const std::string& name, const Properties& properties, const StandardKind& kind) {
  return Send(name, properties, EventKind{kind}, 0);
}

bool Context::Send(const std::string& name, const TelemetryStringList* list) {
  if (!list || list->count == 0) return false;
  Properties properties;
  properties.reserve(list->count);
  for (const TelemetryStringListItem* item = StringListBegin(list); item != StringListEnd(list); ++item) {
    properties.push_back(Property{.name = item->name ? item->name : "",
                                  .value = std::string(item->value ? item->value : ""),
                                  .requirement = kOptional});
  }
  return Send(name, properties, StandardKind{});
}

void Context::SetDefaultProperty(const std::string& name, PropertyValue value, uint32_t requirement) {
  const std::lock_guard lock(mutex_);
  Merge(defaultProperties, Property{.name = name, .value = std::move(value), .requirement = requirement});
}

std::optional<Properties> Context::GetDefaultProperties() const {
  const std::lock_guard lock(mutex_);
  if (defaultProperties.empty()) return std::nullopt;
  return defaultProperties;
}

std::optional<std::string> Context::GetDefaultPropertyText(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  for (const Property& property : defaultProperties) {
    if (property.name == name) return PropertyValueToString(property.value);
  }
  return std::nullopt;
}

bool Context::IsSupported(const Event& event, const Properties& properties) const {
  const Capabilities capabilities = sink_->SupportedEvents();
  const std::optional<uint32_t> needed = CapabilityForKind(event.kind);
  const bool kindSupported = !needed || capabilities.contains(*needed);
  const bool propertiesSupported =
      capabilities.contains(kCapabilityRequiredProperties) ||
      std::none_of(properties.begin(), properties.end(), [](const Property& p) { return p.requirement != kOptional; });
  return kindSupported && propertiesSupported;
}

bool Context::SendToSink(const std::shared_ptr<Sink>& sink, const Event& event, const std::shared_ptr<Logger>& logger,
                         const Properties& properties) {
  logger->LogEventHandled(event, kContextHandlerName, {});
  const bool accepted = sink->Accept(event, properties);
  if (!accepted) logger->LogError("Could not send telemetry event to sink");
  return accepted;
}

void Context::StartTracer(uint32_t periodMinutes, std::optional<int32_t> durationMinutes, Properties properties) {
  std::optional<TelemetryClock::time_point> deadline;
  if (durationMinutes) deadline = DeadlineAfterMinutes(*durationMinutes);
  auto tracer = std::make_shared<Tracer>(deadline, std::move(properties), sink_, logger_);
  tracer_ = tracer;
  StartTracerThread(std::move(tracer), periodMinutes);
}

void Context::StopTracer() {
  if (!tracer_) return;
  tracer_->Stop();
  tracer_.reset();
}

}  // namespace Telemetry
