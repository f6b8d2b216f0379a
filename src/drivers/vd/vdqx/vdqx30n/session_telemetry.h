#pragma once
// The session as the telemetry thread sees it: the engine's monitor layout, the session window, the renderer's
// framework version, the DPI mode, the super-resolution mode and whether the session is seamless. DriverClose aborts
// the telemetry updater before it frees the session, so the record outlives every call.

#include <memory>

#include "telemetry/telemetry_session.h"

struct QxSessionContext;

std::shared_ptr<ovn::gfx::telemetry::TelemetrySession> MakeSessionTelemetry(QxSessionContext& session);
