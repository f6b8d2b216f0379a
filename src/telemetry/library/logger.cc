#include "telemetry/library/logger.h"

#include <type_traits>

#include "telemetry/library/tracer.h"

namespace Telemetry {

Logger::Logger(LoggerFilter filter) : filter_(std::move(filter)) {}

Logger::~Logger() = default;

bool Logger::ShouldLog(const Event& event) const {
  if (Tracer::IsTracerEvent(event)) return true;
  struct Matches {
    const Event& event;
    bool operator()(const LoggerFilter::none&) const { return false; }
    bool operator()(const LoggerFilter::byType& f) const { return event.type == f.type; }
    bool operator()(const LoggerFilter::byTypeAndName& f) const { return event.type == f.type && event.name == f.name; }
    bool operator()(const LoggerFilter::all&) const { return true; }
  };
  return std::visit(Matches{event}, filter_.alternative);
}

bool Logger::ShowsDetails(const Event& event) const {
  if (Tracer::IsTracerEvent(event)) return true;
  if (!ShouldLog(event)) return false;
  return std::visit(
      [](const auto& filter) {
        if constexpr (std::is_same_v<std::decay_t<decltype(filter)>, LoggerFilter::none>) {
          return false;
        } else {
          return filter.details;
        }
      },
      filter_.alternative);
}

void Logger::LogEventHandled(const Event& event, std::string_view handler, const LogLines& lines) {
  if (!ShouldLog(event)) return;
  std::string text = "Telemetry event " + event.type + "/" + event.name + " has been handled by ";
  text.append(handler);
  if (ShowsDetails(event) && !lines.empty()) {
    text += ":\n\t";
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i != 0) text += "\n\t";
      text += lines[i].first + ": " + lines[i].second;
    }
  }
  LogInformational(text);
}

NullLogger::NullLogger() : Logger(LoggerFilter{LoggerFilter::none{}}) {}

std::shared_ptr<Logger> MakeNullLogger() {
  return std::make_shared<NullLogger>();
}

}  // namespace Telemetry
