#pragma once
// The telemetry library's only diagnostics channel. Errors always reach LogError; the filter decides only which events
// produce the "has been handled" line, and whether its details are shown. The tracer's own events always do.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "telemetry/library/event.h"

namespace Telemetry {

struct LoggerFilter {
  struct none {};
  struct byType {
    std::string type;
    bool details = false;
  };
  struct byTypeAndName {
    std::string type;
    std::string name;
    bool details = false;
  };
  struct all {
    bool details = false;
  };

  std::variant<none, byType, byTypeAndName, all> alternative;
};

using LogLines = std::vector<std::pair<std::string, std::string>>;

class Logger {
 public:
  explicit Logger(LoggerFilter filter);

  virtual void LogError(std::string_view message) = 0;
  virtual void LogInformational(std::string_view message) = 0;
  virtual ~Logger();

  bool ShouldLog(const Event& event) const;
  bool ShowsDetails(const Event& event) const;
  void LogEventHandled(const Event& event, std::string_view handler, const LogLines& lines);

 private:
  LoggerFilter filter_;
};

class NullLogger final : public Logger {
 public:
  NullLogger();
  void LogError(std::string_view) override {}
  void LogInformational(std::string_view) override {}
};

std::shared_ptr<Logger> MakeNullLogger();

}  // namespace Telemetry
