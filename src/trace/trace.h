#pragma once
// The driver's trace classes and its two outputs: the software-trace provider and debug-output lines.
// A trace whose class nobody enabled costs one load and one branch; formatting happens only for listeners.

#include <cstdarg>
#include <cstdint>

namespace trace {

enum TraceClass : uint32_t {
  DVQ_ERROR = 1u << 0,
  DVQ_INFO = 1u << 1,
  DVQ_PRIVATE = 1u << 2,
  DVQ_ENTRYEXIT = 1u << 3,
  DVQ_PROFILE = 1u << 4,
  DVQ_UNITTEST = 1u << 5,
  DVQ_WARNING = 1u << 6,
  DVQ_FAILURE = 1u << 7,
  DVQ_STARTEND = 1u << 8,
  DVQ_LOADUNLOAD = 1u << 9,
  DVQ_NOISE = 1u << 10,
  DVQ_METRICS = 1u << 11,
};

// The driver's trace provider writes only between a start and its stop: a session's open starts it and its close
// stops it. Starts are counted, so that sessions and other users of the traces share one provider.
void StartTracing();
void StopTracing();

bool Enabled(TraceClass traceClass);
bool DebugOutputEnabled();

// printf-style; the line is cut to what fits the trace buffer.
void Write(TraceClass traceClass, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A debug-output line formatted into a buffer of bufferSize bytes (the driver procedures use 200, the shared-surface
// service 1024), cut when longer.
void DebugOutput(unsigned bufferSize, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DebugOutputV(unsigned bufferSize, const char* format, va_list arguments);

}  // namespace trace

#define DVQ_TRACE(traceClass, ...)                          \
  do {                                                      \
    if (::trace::Enabled(::trace::traceClass)) [[unlikely]] \
      ::trace::Write(::trace::traceClass, __VA_ARGS__);     \
  } while (0)
