#pragma once
// The driver's telemetry updater. At session start it stores the client identifier and starts one thread; that
// thread waits the retry period (60 s on the telemetry clock), then makes one telemetry run, and repeats the wait
// and run while the session is not ready, until one run gets through or the updater is aborted. At most one
// graphics event is submitted per updater.
//
// The driver owns the one updater (Instance) from session start to DriverClose, which destroys it; destruction
// aborts and joins the thread. The updater mutex guards the abort flag and is held by the thread for a whole run, so
// an abort during a run waits for it to finish and an abort during the wait ends the thread at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/client_monitor.h"
#include "telemetry/telemetry_session.h"

class VdqxTelemetry {
 public:
  static constexpr uint32_t kRetryPeriodMilliseconds = 60000;

  // The process-wide updater, created on first use. Used by the session-start callback only.
  static VdqxTelemetry& Instance();
  // Takes the process-wide updater out, leaving none; DriverClose destroys what it gets.
  static std::unique_ptr<VdqxTelemetry> Release();

  VdqxTelemetry();
  ~VdqxTelemetry();
  VdqxTelemetry(const VdqxTelemetry&) = delete;
  VdqxTelemetry& operator=(const VdqxTelemetry&) = delete;

  // Stores the client identifier for the events; its length is traced, never the identifier.
  void UpdateTelemetryClientID();
  // The client identifier of the utility library as UTF-8; empty when it cannot be had.
  std::string GetClientIdUtf8();
  // Starts the thread once per updater; a thread that cannot be started is traced, and a later call tries again.
  void StartTelemetry(std::shared_ptr<ovn::gfx::telemetry::TelemetrySession> session);
  // Ends and joins the thread, after a run in progress. Does nothing when no thread runs, or on the thread itself.
  void AbortTelemetry();

  // One run; false when the session is not ready. Called by the thread with the updater mutex held.
  bool UpdateTelemetryImpl(ovn::gfx::telemetry::TelemetrySession& session);

 private:
  static void UpdateTelemetryDpiAwareThreadProc(VdqxTelemetry* updater,
                                                std::shared_ptr<ovn::gfx::telemetry::TelemetrySession> session);

  const uint32_t retryPeriod_ = kRetryPeriodMilliseconds;
  bool abort_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  std::once_flag started_;
};

namespace ovn::gfx::telemetry {

// The parts of a run that only look at the session's answers, kept apart so that they can be checked alone.
struct EngineMonitor {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t firstDpi = 0;
  uint16_t secondDpi = 0;
};

struct EngineMonitorLayout {
  uint32_t scaling = 0;  // non-zero: the engine reports scaled coordinates
  std::vector<EngineMonitor> monitors;
};

EngineMonitorLayout ParseEngineMonitorLayout(const EngineMonitorLayoutRecord& record);
uint32_t DpiSettingFor(bool dpiAware, uint32_t scaling);
uint32_t SuperResolutionFor(uint16_t sessionMode);
ClientMonitorLayout BuildClientMonitorLayout(const EngineMonitorLayout& layout, bool seamless, const RECT& window);

}  // namespace ovn::gfx::telemetry
