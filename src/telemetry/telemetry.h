#pragma once
// The process-wide owner of the graphics telemetry collector and the collections that look at the machine. Callers
// reach the collector only through the requests of telemetry_requests.h.

#include <cstdint>
#include <memory>
#include <vector>

#include "telemetry/client_monitor.h"
#include "telemetry/telemetry_collector.h"
#include "telemetry/telemetry_enums.h"

namespace ovn::gfx::telemetry {

// What one monitor collection works on, for the length of the step.
struct MonitorCollection {
  ITelemetryCollector* collector = nullptr;
  bool seamless = false;
  ClientMonitorLayout layout;
  uint32_t sessionType = Windowed;
  bool virtualDisplay = false;
};

class Telemetry {
 public:
  static Telemetry& Instance();

  Telemetry();
  ~Telemetry();
  Telemetry(const Telemetry&) = delete;
  Telemetry& operator=(const Telemetry&) = delete;

  ITelemetryCollector* GetCollector();
  // Installs a fresh collector, then deletes the old one.
  ITelemetryCollector* Reset();

  // The machine's monitors through DXGI, matched against the client layout. An output that the collector refuses
  // (no DPI, for one) is left out; an adapter enumeration that fails ends the walk.
  void CollectMonitors(MonitorCollection& collection);
  // The decoder probe's results of every adapter; an entry that cannot be read is left out.
  void CollectCodecs(ITelemetryCollector* collector);
  void CollectNPUs(ITelemetryCollector* collector);

 private:
  std::unique_ptr<ITelemetryCollector> collector_;
};

// The neural processors of the machine, counted once per process through DXCore; 0 when DXCore cannot tell.
uint64_t GetNPUCount();

}  // namespace ovn::gfx::telemetry
