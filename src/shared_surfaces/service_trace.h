#pragma once
// The one trace path of the shared-surface service. A line is formatted into 1024 bytes (longer ones are cut),
// written to the debugger output and, while a server runs, forwarded to the clients that asked for trace lines.
// The transport's lowest layers write debugger output only.

#include <string>

namespace gbuffer {

inline constexpr unsigned kTraceLineBytes = 1024;

void TraceLine(bool isError, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Debugger output only.
void DebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes text as it stands to the debugger output and to the forwarder, if one is set.
void TraceText(const std::string& text, bool isError);

// The running server's forwarding step; null when none runs. Clearing it waits until no line is being forwarded,
// so that the forwarder's owner may then be destroyed.
using TraceForwarder = void (*)(void* context, const std::string& text, bool isError);
void SetTraceForwarder(TraceForwarder forwarder, void* context);

}  // namespace gbuffer
