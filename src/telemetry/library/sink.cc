#include "telemetry/library/sink.h"

namespace Telemetry {

Sink::~Sink() = default;

Capabilities Sink::SupportedEvents() const {
  return {};
}

}  // namespace Telemetry
