#pragma once
// The sink through which the driver's events leave the process: it applies the event's sampling rate, turns the
// properties into C strings and hands one event record with the service configuration to the analytics library.
// It keeps no state besides its configuration, so one sink may serve several threads.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analytics/analytics_interface.h"
#include "telemetry/library/qel_configuration.h"
#include "telemetry/library/sink.h"

namespace Telemetry::QEL {

// The option an event carries for this sink under "QELSink".
struct Metadata {
  uint32_t mode = 0;          // 0: the record is standard
  uint32_t samplingRate = 0;  // 0 or 1: every event; N: about one in N
};

class MissingRequiredPropertyException : public std::exception {
 public:
  explicit MissingRequiredPropertyException(std::string name);
  const char* what() const noexcept override;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  mutable std::string message_;
};

// The property pairs of one event, owning their texts.
class EventProperties {
 public:
  void Add(std::string name, std::string text);
  const std::vector<OvnAnalyticsPair>& Pairs() const { return pairs_; }
  std::string label;

 private:
  std::vector<std::unique_ptr<std::pair<std::string, std::string>>> texts_;
  std::vector<OvnAnalyticsPair> pairs_;
};

class Sink final : public Telemetry::Sink {
 public:
  explicit Sink(Configuration configuration);

  bool Accept(const Event& event, const Properties& properties) override;
  std::string Name() const override;
  Capabilities SupportedEvents() const override;

  // force: ForceLogEvent in place of LogEventWithPropertiesV2.
  bool Send(const Event& event, const Properties& properties, bool force);

 private:
  const Configuration configuration_;
};

std::optional<Metadata> GetSinkOptions(const Telemetry::Sink& sink, const Event& event);
// Raises MissingRequiredPropertyException for a required property whose text is empty.
EventProperties BuildEventProperties(const Properties& properties);
// Draws from the sink's own generator; never drops for a rate of 0 or 1.
bool ShouldDropBySampling(uint32_t rate);

}  // namespace Telemetry::QEL
