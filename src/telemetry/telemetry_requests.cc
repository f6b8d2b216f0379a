#include "telemetry/telemetry_requests.h"

#include <exception>

#include "telemetry/client_id_store.h"
#include "telemetry/graphics_submission.h"
#include "telemetry/telemetry.h"
#include "trace/trace.h"

namespace ovn::gfx::telemetry {

namespace {

[[noreturn]] void NoCollector(const char* function) {
  throw std::invalid_argument(std::string(function) + " invalid collector!");
}

}  // namespace

namespace detail {

void ExecAPIProc(Request request) noexcept {
  try {
    Telemetry& telemetry = Telemetry::Instance();
    request(telemetry.GetCollector());
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "%s", error.what());
  } catch (...) {
    DVQ_TRACE(DVQ_ERROR, "An exception of another kind reached ovn::gfx::telemetry::detail::ExecAPIProc");
  }
}

}  // namespace detail

void SetSuperResolutionSupport(uint32_t value) noexcept {
  detail::ExecAPIProc([&](ITelemetryCollector* collector) {
    if (!collector) NoCollector("ovn::gfx::telemetry::SetSuperResolutionSupport");
    collector->SetSuperResolutionSupport(value);
  });
}

void SetDPISetting(uint32_t value) noexcept {
  detail::ExecAPIProc([&](ITelemetryCollector* collector) {
    if (!collector) NoCollector("ovn::gfx::telemetry::SetDPISetting");
    collector->SetDPISetting(value);
  });
}

void SetSessionType(uint32_t value) noexcept {
  detail::ExecAPIProc([&](ITelemetryCollector* collector) {
    if (!collector) NoCollector("ovn::gfx::telemetry::SetSessionType");
    collector->SetSessionType(value);
  });
}

void SetVirtualDisplay(bool value) noexcept {
  detail::ExecAPIProc([&](ITelemetryCollector* collector) {
    if (!collector) NoCollector("ovn::gfx::telemetry::SetVirtualDisplay");
    collector->SetVirtualDisplay(value);
  });
}

void SetGraphicsFrameworkVersion(const std::string& version) noexcept {
  detail::ExecAPIProc([&](ITelemetryCollector* collector) {
    if (!collector) NoCollector("ovn::gfx::telemetry::SetGraphicsFrameworkVersion");
    collector->SetGraphicsFrameworkVersion(version);
  });
}

void SetMonitorCount(uint64_t count) noexcept {
  detail::ExecAPIProc([&](ITelemetryCollector* collector) {
    if (!collector) NoCollector("ovn::gfx::telemetry::SetMonitorCount");
    collector->SetMonitorCount(count);
  });
}

void SetInSessionMonitorCount(uint64_t count) noexcept {
  detail::ExecAPIProc([&](ITelemetryCollector* collector) {
    if (!collector) NoCollector("ovn::gfx::telemetry::SetInSessionMonitorCount");
    collector->SetInSessionMonitorCount(count);
  });
}

void CollectMonitors(bool seamless, const ClientMonitorLayout& layout) noexcept {
  detail::ExecAPIProc([&](ITelemetryCollector* collector) { CollectMonitorsStep(collector, seamless, layout); });
}

void CollectNPUs() noexcept {
  detail::ExecAPIProc([](ITelemetryCollector* collector) { Telemetry::Instance().CollectNPUs(collector); });
}

void CollectCodecs() noexcept {
  detail::ExecAPIProc([](ITelemetryCollector* collector) { Telemetry::Instance().CollectCodecs(collector); });
}

void Submit() noexcept {
  detail::ExecAPIProc([](ITelemetryCollector* collector) {
    if (!collector) NoCollector("ovn::gfx::telemetry::Submit");
    detail::Submit(*collector, GetClientId());
  });
}

void SubmitHWToSWFallback() noexcept {
  detail::ExecAPIProc([](ITelemetryCollector*) { detail::SubmitHWToSWFallback(GetClientId()); });
}

void CollectMonitorsStep(ITelemetryCollector* collector, bool seamless, const ClientMonitorLayout& layout) {
  if (!collector) NoCollector("ovn::gfx::telemetry::CollectMonitorsStep");
  collector->ResetMonitors();
  MonitorCollection collection{
      .collector = collector, .seamless = seamless, .layout = layout, .sessionType = Windowed, .virtualDisplay = false};
  Telemetry::Instance().CollectMonitors(collection);
  SetSessionType(collection.sessionType);
  const bool fewerMonitorsThanLayout =
      collection.sessionType == FullScreen && collector->GetData().inSessionMonitorCount < collection.layout.size();
  SetVirtualDisplay(collection.virtualDisplay || fewerMonitorsThanLayout);
}

}  // namespace ovn::gfx::telemetry
