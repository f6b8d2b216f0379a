#pragma once
// A sending site of telemetry: it merges its default properties with an event's own, checks that its sink can take
// the event, reports through its logger and delivers to the sink. The mutex guards only the default properties, so
// several threads may send through one context at once.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "telemetry/library/event.h"
#include "telemetry/library/logger.h"
#include "telemetry/library/property.h"
#include "telemetry/library/sink.h"
#include "telemetry/library/string_list.h"
#include "telemetry/library/tracer.h"

namespace Telemetry {

class Context {
 public:
  Context(std::string name, std::shared_ptr<Sink> sink, std::shared_ptr<Logger> logger);

  bool Send(const Event& event, const Properties& properties);
  bool Send(const std::string& name, const Properties& properties, const EventKind& kind, uint32_t flag);
  bool Send(const std::string& name, const Properties& properties, uint32_t flag);
  bool Send(const std::string& name, const Properties& properties, const StandardKind& kind);
  // The C form: one optional property per entry. An absent or empty list sends nothing and returns false.
  bool Send(const std::string& name, const TelemetryStringList* list);

  void SetDefaultProperty(const std::string& name, PropertyValue value, uint32_t requirement);
  std::optional<Properties> GetDefaultProperties() const;
  std::optional<std::string> GetDefaultPropertyText(const std::string& name) const;

  bool IsSupported(const Event& event, const Properties& properties) const;
  static bool SendToSink(const std::shared_ptr<Sink>& sink, const Event& event, const std::shared_ptr<Logger>& logger,
                         const Properties& properties);

  // A tracer sends KVX_TRACER/TRACER_MSG with these properties every `periodMinutes`, for `durationMinutes` or until
  // stopped. Starting another leaves the earlier one running; StopTracer stops the newest.
  void StartTracer(uint32_t periodMinutes, std::optional<int32_t> durationMinutes, Properties properties);
  void StopTracer();

 private:
  const std::string name_;
  Properties defaultProperties;
  mutable std::mutex mutex_;
  std::shared_ptr<Logger> logger_;
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<Tracer> tracer_;
};

}  // namespace Telemetry
