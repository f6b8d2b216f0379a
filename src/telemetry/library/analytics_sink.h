#pragma once
// The sinks beside the service sink, for other client modules: the analytics library's property sink (through the
// older loader), a readable debug file, a fan-out to several sinks, a wrapper that reports each delivery, and a sink
// that drops everything. None of them keeps state between events or takes a lock.

#include <memory>
#include <string>
#include <vector>

#include "telemetry/library/context.h"
#include "telemetry/library/logger.h"
#include "telemetry/library/sink.h"

namespace Telemetry {

class OvnAnalyticsSink final : public Sink {
 public:
  bool Accept(const Event& event, const Properties& properties) override;
  std::string Name() const override;
  Capabilities SupportedEvents() const override;
};

// Appends each event as readable lines to a file. A link in place of the file is not followed.
class LocalFileSink final : public Sink {
 public:
  LocalFileSink(std::shared_ptr<Logger> logger, std::string path);
  bool Accept(const Event& event, const Properties& properties) override;
  std::string Name() const override;

 private:
  std::string path_;
  std::shared_ptr<Logger> logger_;
};

class CompositeSink final : public Sink {
 public:
  explicit CompositeSink(std::vector<std::shared_ptr<Sink>> children);
  // Every child is offered the event, also after one refused it.
  bool Accept(const Event& event, const Properties& properties) override;
  std::string Name() const override;
  Capabilities SupportedEvents() const override;

 private:
  std::vector<std::shared_ptr<Sink>> children_;
};

class LoggedSink final : public Sink {
 public:
  LoggedSink(std::shared_ptr<Logger> logger, std::shared_ptr<Sink> inner);
  bool Accept(const Event& event, const Properties& properties) override;
  std::string Name() const override;

 private:
  std::shared_ptr<Logger> logger_;
  std::shared_ptr<Sink> inner_;
};

std::shared_ptr<Sink> CreateNullSink();
std::string LocalFileSinkPath();
void AddLocalFileSink(std::shared_ptr<Sink>& sink, const std::shared_ptr<Logger>& logger);
void MakeLoggedSink(std::shared_ptr<Sink>& sink, const std::shared_ptr<Logger>& logger);
// A context over the analytics sink (with the debug file when asked), wrapped to report through the logger; the
// context itself reports nothing.
std::unique_ptr<Context> CreateOvnAnalyticsContext(std::string name, bool localFile,
                                                   const std::shared_ptr<Logger>& logger);

}  // namespace Telemetry
