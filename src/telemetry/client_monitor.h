#pragma once
// One monitor of the session's client layout, in the client's desktop coordinates, as a telemetry run builds it.

#include <cstdint>
#include <vector>

namespace ovn::gfx::telemetry {

struct ClientMonitor {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;   // exclusive
  int32_t bottom = 0;  // exclusive
  uint16_t dpi = 0;    // scale in percent (100 = 96 DPI); 0 when the engine gives none
};

using ClientMonitorLayout = std::vector<ClientMonitor>;

}  // namespace ovn::gfx::telemetry
