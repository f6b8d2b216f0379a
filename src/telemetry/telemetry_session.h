#pragma once
// What a telemetry run needs of the session, which the driver implements over its session record. Every call comes
// from the telemetry thread while the session is open: the driver aborts the updater before it tears the session
// down.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "win32/types.h"

namespace ovn::gfx::telemetry {

// The engine's monitor layout record of information class 59.
inline constexpr size_t kEngineMonitorLayoutBytes = 668;
using EngineMonitorLayoutRecord = std::array<uint8_t, kEngineMonitorLayoutBytes>;

class TelemetrySession {
 public:
  virtual ~TelemetrySession() = default;

  // Fills the zeroed record from the engine (OVNENG, class 59); what the engine answers is not checked.
  virtual void QueryMonitorLayout(EngineMonitorLayoutRecord& record) = 0;
  // The session's window; 0 until it exists.
  virtual HWND SessionWindow() = 0;
  // The render target's graphics framework version, or none while the display, its renderer or the render target is
  // missing. Read under the lock that a repeated INIT takes to replace the display, so the display cannot go away
  // meanwhile.
  virtual std::optional<std::string> GraphicsFrameworkVersion() = 0;
  virtual bool IsDpiAware() = 0;
  // The first super-resolution parameter; 0 when nothing was fetched.
  virtual uint16_t SuperResolutionMode() = 0;
  // The engine's answer to WdQueryClass6: whether the session is seamless.
  virtual bool IsSeamless() = 0;
};

}  // namespace ovn::gfx::telemetry
