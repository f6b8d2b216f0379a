#include "telemetry/graphics_submission.h"

#include <mutex>
#include <stdexcept>

#include "telemetry/event_text.h"
#include "telemetry/library/context.h"
#include "trace/trace.h"

namespace ovn::gfx::telemetry {

namespace {

constexpr const char* kSuperResolutionSupport = "superResolutionSupport";
constexpr const char* kDpiSetting = "dpiSetting";
constexpr const char* kSessionType = "sessionType";
constexpr const char* kVirtualDisplay = "virtualDisplay";
constexpr const char* kGraphicsFrameworkVersion = "graphicsFrameworkVersion";
constexpr const char* kNpuCount = "npuCount";
constexpr const char* kMonitorCount = "monitorCount";
constexpr const char* kInSessionMonitorCount = "inSessionMonitorCount";
constexpr const char* kMonitors = "monitors";
constexpr const char* kCodecs = "codecs";
constexpr const char* kHwToSwFallback = "hwToSWFallback";

Telemetry::Property TextProperty(const char* name, std::string text) {
  return Telemetry::Property{.name = name, .value = std::move(text), .requirement = Telemetry::kOptional};
}

// Sends one event of the driver through a fresh service sink; `function` names the submitting function in errors.
void SendEvent(const char* function, const char* eventName, const Telemetry::Properties& properties,
               const std::string& clientId) {
  Telemetry::QEL::Configuration configuration = Telemetry::QEL::ServiceConfiguration();
  configuration.clientId = clientId;
  const std::shared_ptr<detail::KVXGraphicsLog> logger = detail::CreateKvxGraphicsLog();
  const std::shared_ptr<Telemetry::QEL::Sink> sink = CreateQelSink(configuration);
  if (!sink) throw std::runtime_error(std::string(function) + " Failed to create QEL sink!");
  Telemetry::Event event{.type = kSessionEventType,
                         .name = eventName,
                         .kind = Telemetry::StandardKind{},
                         .flag = 0,
                         .sinkOptions = {{sink->Name(), Telemetry::QEL::Metadata{}}}};
  Telemetry::Context context(kSessionEventType, sink, logger);
  if (!context.Send(event, properties)) {
    throw std::runtime_error(std::string(function) + " Failed to send telemetry to QEL!");
  }
}

}  // namespace

Telemetry::Properties BuildGraphicsEventProperties(const ITelemetryCollector& collector) {
  const TelemetryData& data = collector.GetData();
  return {TextProperty(kSuperResolutionSupport, data.superResolutionSupport),
          TextProperty(kDpiSetting, data.dpiSetting),
          TextProperty(kSessionType, data.sessionType),
          TextProperty(kVirtualDisplay, data.virtualDisplay ? "true" : "false"),
          TextProperty(kGraphicsFrameworkVersion, data.graphicsFrameworkVersion),
          TextProperty(kNpuCount, std::to_string(data.npuCount)),
          TextProperty(kMonitorCount, std::to_string(data.monitorCount)),
          TextProperty(kInSessionMonitorCount, std::to_string(data.inSessionMonitorCount)),
          TextProperty(kMonitors, MonitorListText(data.monitors)),
          TextProperty(kCodecs, CodecListText(data.codecs))};
}

std::shared_ptr<Telemetry::QEL::Sink> CreateQelSink(const Telemetry::QEL::Configuration& configuration) {
  try {
    return std::make_shared<Telemetry::QEL::Sink>(configuration);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace detail {

KVXGraphicsLog::KVXGraphicsLog() : Telemetry::Logger(Telemetry::LoggerFilter{Telemetry::LoggerFilter::none{}}) {}

void KVXGraphicsLog::LogError(std::string_view message) {
  DVQ_TRACE(DVQ_ERROR, "ovn::gfx::telemetry::detail::KVXGraphicsLog::LogError: KVX Graphics telemetry error: %.*s",
            static_cast<int>(message.size()), message.data());
}

void KVXGraphicsLog::LogInformational(std::string_view message) {
  DVQ_TRACE(DVQ_INFO,
            "ovn::gfx::telemetry::detail::KVXGraphicsLog::LogInformational: KVX Graphics telemetry info: %.*s",
            static_cast<int>(message.size()), message.data());
}

std::shared_ptr<KVXGraphicsLog> CreateKvxGraphicsLog() {
  return std::make_shared<KVXGraphicsLog>();
}

void Submit(const ITelemetryCollector& collector, const std::string& clientId) {
  SendEvent("ovn::gfx::telemetry::detail::Submit", kGraphicsEventName, BuildGraphicsEventProperties(collector),
            clientId);
}

void SubmitHWToSWFallback(const std::string& clientId) {
  // Once a process; a send that throws leaves it unsent for the next notice. A flag under a mutex rather than
  // call_once: not every platform's once-primitive lets an exception leave it and still be tried again.
  static std::mutex sending;
  static bool sent = false;
  const std::lock_guard lock(sending);
  if (sent) return;
  SendEvent("ovn::gfx::telemetry::detail::SubmitHWToSWFallback", kFallbackEventName,
            {TextProperty(kHwToSwFallback, "true")}, clientId);
  sent = true;
}

}  // namespace detail

}  // namespace ovn::gfx::telemetry
