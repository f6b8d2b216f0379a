#pragma once
// The engine services that protocol code calls directly (profile, engine queries, allocator, end of session),
// served over the helper libraries that the frame bound. One process-wide object; it outlives every session.

#include "protocol/engine_services.h"

QxEngineServices& DriverEngineServices();
