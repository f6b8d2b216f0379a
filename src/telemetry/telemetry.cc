#include "telemetry/telemetry.h"

#include <utility>

#include "trace/trace.h"

namespace ovn::gfx::telemetry {

Telemetry& Telemetry::Instance() {
  DVQ_TRACE(DVQ_INFO, "ovn::gfx::telemetry::Telemetry::Instance");
  static Telemetry instance;
  return instance;
}

Telemetry::Telemetry() : collector_(std::make_unique<detail::TelemetryCollector>()) {
  DVQ_TRACE(DVQ_INFO, "ovn::gfx::telemetry::Telemetry::Telemetry");
}

Telemetry::~Telemetry() {
  DVQ_TRACE(DVQ_INFO, "ovn::gfx::telemetry::Telemetry::~Telemetry");
}

ITelemetryCollector* Telemetry::GetCollector() {
  DVQ_TRACE(DVQ_INFO, "ovn::gfx::telemetry::Telemetry::GetCollector");
  return collector_.get();
}

ITelemetryCollector* Telemetry::Reset() {
  DVQ_TRACE(DVQ_INFO, "ovn::gfx::telemetry::Telemetry::Reset");
  std::unique_ptr<ITelemetryCollector> old = std::exchange(collector_, std::make_unique<detail::TelemetryCollector>());
  old.reset();
  return collector_.get();
}

}  // namespace ovn::gfx::telemetry
