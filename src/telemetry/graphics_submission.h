#pragma once
// The driver's two telemetry events: the graphics event with the whole collector record, and the one-time notice of
// a hardware-to-software decoding fallback. Each submission builds its own logger, service sink and context and
// releases them before it returns; a failure throws, for the request's executor to trace.

#include <memory>
#include <string>
#include <string_view>

#include "telemetry/library/logger.h"
#include "telemetry/library/property.h"
#include "telemetry/library/qel_sink.h"
#include "telemetry/telemetry_collector.h"

namespace ovn::gfx::telemetry {

inline constexpr const char* kSessionEventType = "Session";
inline constexpr const char* kGraphicsEventName = "Session.KVX.Graphics";
inline constexpr const char* kFallbackEventName = "Session.KVX.Graphics.HW_to_SW_Decoding_Fallback";

Telemetry::Properties BuildGraphicsEventProperties(const ITelemetryCollector& collector);
std::shared_ptr<Telemetry::QEL::Sink> CreateQelSink(const Telemetry::QEL::Configuration& configuration);

namespace detail {

// Writes the telemetry library's messages to the module trace.
class KVXGraphicsLog final : public Telemetry::Logger {
 public:
  KVXGraphicsLog();
  void LogError(std::string_view message) override;
  void LogInformational(std::string_view message) override;
};

std::shared_ptr<KVXGraphicsLog> CreateKvxGraphicsLog();

void Submit(const ITelemetryCollector& collector, const std::string& clientId);
// Once per process: a submission that throws leaves the next notice to try again.
void SubmitHWToSWFallback(const std::string& clientId);

}  // namespace detail

}  // namespace ovn::gfx::telemetry
