#pragma once
// Test doubles for the telemetry library: a sink that records what it accepts, and a logger that records its lines.

#include <mutex>
#include <string>
#include <vector>

#include "telemetry/library/logger.h"
#include "telemetry/library/sink.h"

namespace Telemetry::testing {

struct Delivery {
  Event event;
  std::vector<std::pair<std::string, std::string>> properties;  // name, rendered text
};

class RecordingSink : public Sink {
 public:
  explicit RecordingSink(Capabilities capabilities = {}, bool accepts = true, std::string name = "RecordingSink")
      : capabilities_(std::move(capabilities)), accepts_(accepts), name_(std::move(name)) {}

  bool Accept(const Event& event, const Properties& properties) override {
    Delivery delivery{event, {}};
    for (const Property& property : properties) {
      delivery.properties.emplace_back(property.name, PropertyValueToString(property.value));
    }
    const std::lock_guard lock(mutex_);
    deliveries_.push_back(std::move(delivery));
    return accepts_;
  }
  std::string Name() const override { return name_; }
  Capabilities SupportedEvents() const override { return capabilities_; }

  std::vector<Delivery> Deliveries() const {
    const std::lock_guard lock(mutex_);
    return deliveries_;
  }

 private:
  const Capabilities capabilities_;
  const bool accepts_;
  const std::string name_;
  mutable std::mutex mutex_;
  std::vector<Delivery> deliveries_;
};

class RecordingLogger : public Logger {
 public:
  explicit RecordingLogger(LoggerFilter filter = LoggerFilter{LoggerFilter::all{}}) : Logger(std::move(filter)) {}

  void LogError(std::string_view message) override {
    const std::lock_guard lock(mutex_);
    errors_.emplace_back(message);
  }
  void LogInformational(std::string_view message) override {
    const std::lock_guard lock(mutex_);
    informational_.emplace_back(message);
  }

  std::vector<std::string> Errors() const {
    const std::lock_guard lock(mutex_);
    return errors_;
  }
  std::vector<std::string> Informational() const {
    const std::lock_guard lock(mutex_);
    return informational_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> errors_;
  std::vector<std::string> informational_;
};

}  // namespace Telemetry::testing
