#include "telemetry/vdqx_telemetry.h"

#include <algorithm>
#include <span>
#include <system_error>

#include "base/byte_reader.h"
#include "telemetry/library/telemetry_clock.h"
#include "telemetry/telemetry_enums.h"
#include "telemetry/telemetry_requests.h"
#include "trace/boundary.h"
#include "trace/trace.h"
#include "win32/monitors.h"
#include "win32/window.h"

namespace ovn::gfx::telemetry {

namespace {

constexpr size_t kLayoutHeaderBytes = 20;
constexpr size_t kLayoutScalingOffset = 8;
constexpr size_t kLayoutMonitorBytes = 72;
constexpr size_t kLayoutMaxMonitors = 9;
constexpr size_t kMonitorDpiOffset = 66;
constexpr uint16_t kIntelSuperResolutionMode = 1;
constexpr uint16_t kNvidiaSuperResolutionMode = 3;

}  // namespace

EngineMonitorLayout ParseEngineMonitorLayout(const EngineMonitorLayoutRecord& record) {
  EngineMonitorLayout layout;
  base::ByteReader header{std::span<const uint8_t>(record)};
  uint32_t count = 0;
  header.ReadU32(count);
  header.Seek(kLayoutScalingOffset);
  header.ReadU32(layout.scaling);
  const size_t monitors = std::min<size_t>(count, kLayoutMaxMonitors);
  for (size_t i = 0; i < monitors; ++i) {
    base::ByteReader entry(
        std::span<const uint8_t>(record).subspan(kLayoutHeaderBytes + i * kLayoutMonitorBytes, kLayoutMonitorBytes));
    EngineMonitor monitor;
    entry.ReadI32(monitor.x);
    entry.ReadI32(monitor.y);
    entry.ReadU32(monitor.width);
    entry.ReadU32(monitor.height);
    entry.Seek(kMonitorDpiOffset);
    entry.ReadU16(monitor.firstDpi);
    entry.ReadU16(monitor.secondDpi);
    layout.monitors.push_back(monitor);
  }
  return layout;
}

uint32_t DpiSettingFor(bool dpiAware, uint32_t scaling) {
  if (!dpiAware) return OSScaling;
  return scaling != 0 ? Scaling : Matching;
}

uint32_t SuperResolutionFor(uint16_t sessionMode) {
  switch (sessionMode) {
    case kIntelSuperResolutionMode:
      return IntelDlsr;
    case kNvidiaSuperResolutionMode:
      return NvidiaVsr;
    default:
      return None;
  }
}

ClientMonitorLayout BuildClientMonitorLayout(const EngineMonitorLayout& layout, bool seamless, const RECT& window) {
  const auto dpiOf = [](const EngineMonitor& monitor) {
    return monitor.secondDpi != 0 ? monitor.secondDpi : monitor.firstDpi;
  };
  if (!seamless && layout.monitors.size() == 1) {
    return {ClientMonitor{window.left, window.top, window.right, window.bottom, dpiOf(layout.monitors.front())}};
  }
  ClientMonitorLayout client;
  for (const EngineMonitor& monitor : layout.monitors) {
    const int64_t left = int64_t{monitor.x} + window.left;
    const int64_t top = int64_t{monitor.y} + window.top;
    client.push_back(ClientMonitor{static_cast<int32_t>(left), static_cast<int32_t>(top),
                                   static_cast<int32_t>(left + monitor.width),
                                   static_cast<int32_t>(top + monitor.height), dpiOf(monitor)});
  }
  return client;
}

}  // namespace ovn::gfx::telemetry

namespace {

std::unique_ptr<VdqxTelemetry>& Owner() {
  static std::unique_ptr<VdqxTelemetry> owner;
  return owner;
}

}  // namespace

VdqxTelemetry& VdqxTelemetry::Instance() {
  std::unique_ptr<VdqxTelemetry>& owner = Owner();
  if (!owner) owner = std::make_unique<VdqxTelemetry>();
  return *owner;
}

std::unique_ptr<VdqxTelemetry> VdqxTelemetry::Release() {
  return std::move(Owner());
}

VdqxTelemetry::VdqxTelemetry() = default;

VdqxTelemetry::~VdqxTelemetry() {
  AbortTelemetry();
  // Only a destruction on the thread itself can leave it joinable; it then ends on its own.
  if (thread_.joinable()) thread_.detach();
}

void VdqxTelemetry::StartTelemetry(std::shared_ptr<ovn::gfx::telemetry::TelemetrySession> session) {
  try {
    std::call_once(started_, [&] {
      thread_ = std::thread([this, session] {
        trace::AtBoundary("VdqxTelemetry::UpdateTelemetryDpiAwareThreadProc",
                          [&] { UpdateTelemetryDpiAwareThreadProc(this, session); });
      });
    });
  } catch (const std::system_error& error) {
    // The session goes on without telemetry; a later start tries again.
    DVQ_TRACE(DVQ_ERROR, "VdqxTelemetry::StartTelemetry cannot start the telemetry thread: %s", error.what());
  }
}

void VdqxTelemetry::AbortTelemetry() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    DVQ_TRACE(DVQ_ERROR, "VdqxTelemetry::AbortTelemetry called on the telemetry thread");
    return;
  }
  DVQ_TRACE(DVQ_INFO, "VdqxTelemetry::AbortTelemetry");
  {
    const std::lock_guard lock(mutex_);
    abort_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void VdqxTelemetry::UpdateTelemetryDpiAwareThreadProc(VdqxTelemetry* updater,
                                                      std::shared_ptr<ovn::gfx::telemetry::TelemetrySession> session) {
  if (!session) {
    DVQ_TRACE(DVQ_ERROR, "VdqxTelemetry::UpdateTelemetryDpiAwareThreadProc without a session");
    return;
  }
  DVQ_TRACE(DVQ_INFO, "VdqxTelemetry::UpdateTelemetryDpiAwareThreadProc starts");
  if (!SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) &&
      !SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) {
    DVQ_TRACE(DVQ_ERROR, "VdqxTelemetry::UpdateTelemetryDpiAwareThreadProc cannot become DPI-aware");
    return;
  }
  const auto period = std::chrono::milliseconds(updater->retryPeriod_);
  std::unique_lock lock(updater->mutex_);
  while (!updater->abort_) {
    const auto deadline = Telemetry::TelemetryClock::After(period);
    DVQ_TRACE(DVQ_INFO, "VdqxTelemetry waits %u ms", updater->retryPeriod_);
    // Only the abort ends the wait early; any other wake-up waits on.
    const bool aborted =
        Telemetry::TelemetryClock::WaitUntil(updater->wake_, lock, deadline, [updater] { return updater->abort_; });
    if (aborted) break;
    if (updater->UpdateTelemetryImpl(*session)) {
      DVQ_TRACE(DVQ_INFO, "VdqxTelemetry submitted the graphics telemetry");
      return;
    }
    lock.unlock();
    lock.lock();
  }
  DVQ_TRACE(DVQ_INFO, "VdqxTelemetry::UpdateTelemetryDpiAwareThreadProc ends");
}

bool VdqxTelemetry::UpdateTelemetryImpl(ovn::gfx::telemetry::TelemetrySession& session) {
  using namespace ovn::gfx::telemetry;
  EngineMonitorLayoutRecord record{};
  session.QueryMonitorLayout(record);
  const EngineMonitorLayout layout = ParseEngineMonitorLayout(record);
  if (layout.monitors.empty()) {
    DVQ_TRACE(DVQ_ERROR, "VdqxTelemetry::UpdateTelemetryImpl the engine reports no monitors");
    return false;
  }
  const HWND window = session.SessionWindow();
  const std::optional<std::string> version = window ? session.GraphicsFrameworkVersion() : std::nullopt;
  if (!window || !version) {
    DVQ_TRACE(DVQ_ERROR, "VdqxTelemetry::UpdateTelemetryImpl the session is not ready (window %p, renderer %d)",
              static_cast<void*>(window), version.has_value());
    return false;
  }
  const uint32_t dpiSetting = DpiSettingFor(session.IsDpiAware(), layout.scaling);
  const bool seamless = session.IsSeamless();
  RECT windowRect{};
  if (!seamless && !GetWindowRect(window, &windowRect)) windowRect = RECT{};
  const ClientMonitorLayout client = BuildClientMonitorLayout(layout, seamless, windowRect);

  SetDPISetting(dpiSetting);
  SetGraphicsFrameworkVersion(*version);
  CollectMonitors(seamless, client);
  CollectNPUs();
  CollectCodecs();
  SetSuperResolutionSupport(SuperResolutionFor(session.SuperResolutionMode()));
  Submit();
  return true;
}
