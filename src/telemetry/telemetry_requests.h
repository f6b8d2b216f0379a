#pragma once
// The graphics telemetry requests. Each wraps one operation on the process-wide collector and runs it on the calling
// thread through ExecAPIProc, which turns every exception into one trace line: no request ever fails its caller.

#include <cstdint>
#include <functional>
#include <string>

#include "telemetry/client_monitor.h"
#include "telemetry/telemetry_collector.h"

namespace ovn::gfx::telemetry {

using Request = std::function<void(ITelemetryCollector*)>;

namespace detail {
void ExecAPIProc(Request request) noexcept;
}  // namespace detail

void SetSuperResolutionSupport(uint32_t value) noexcept;
void SetDPISetting(uint32_t value) noexcept;
void SetSessionType(uint32_t value) noexcept;
void SetVirtualDisplay(bool value) noexcept;
void SetGraphicsFrameworkVersion(const std::string& version) noexcept;
void SetMonitorCount(uint64_t count) noexcept;
void SetInSessionMonitorCount(uint64_t count) noexcept;
void CollectMonitors(bool seamless, const ClientMonitorLayout& layout) noexcept;
void CollectNPUs() noexcept;
void CollectCodecs() noexcept;
// Sends the graphics event with the collector's record.
void Submit() noexcept;
// Reports that video decoding fell back from hardware to software; the event is sent once per process.
void SubmitHWToSWFallback() noexcept;

// The body of the CollectMonitors request.
void CollectMonitorsStep(ITelemetryCollector* collector, bool seamless, const ClientMonitorLayout& layout);

}  // namespace ovn::gfx::telemetry
