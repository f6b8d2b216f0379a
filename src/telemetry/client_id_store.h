#pragma once
// The client identifier that the graphics events carry: set at session start, kept for the rest of the process.
// Guarded by its own mutex, held only while copying.

#include <string>

namespace ovn::gfx::telemetry {

// A copy of the identifier; empty until one was set.
std::string GetClientId();
// An empty text keeps the identifier that is there.
void SetClientId(const std::string& clientId);

}  // namespace ovn::gfx::telemetry
