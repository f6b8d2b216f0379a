#pragma once
// Where a context delivers its events. Sinks are shared between contexts, tracers and wrapping sinks; a sink that can
// be reached from several threads protects itself.

#include <string>

#include "telemetry/library/event.h"
#include "telemetry/library/property.h"

namespace Telemetry {

class Sink {
 public:
  virtual ~Sink();
  // True when the event was delivered, or dropped while reporting success.
  virtual bool Accept(const Event& event, const Properties& properties) = 0;
  virtual std::string Name() const = 0;
  virtual Capabilities SupportedEvents() const;
};

// The names of the sinks, also the keys of their per-sink options.
inline constexpr const char* kQelSinkName = "QELSink";
inline constexpr const char* kOvnAnalyticsSinkName = "OvnAnalyticsSink";
// Reserved for sinks that this library does not contain.
inline constexpr const char* kForceUploadQelSinkName = "ForceUploadQELSink";
inline constexpr const char* kFrequencyControlSinkName = "FrequencyControlSink";
// A setting name that the library reserves and reads nowhere.
inline constexpr const char16_t* kDisableHeartbeatSetting = u"DisableHeartbeat";

}  // namespace Telemetry
