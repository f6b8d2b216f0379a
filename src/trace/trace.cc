#include "trace/trace.h"

#include <cstdio>

#include "win32/debug.h"

namespace trace {

namespace {
constexpr unsigned kTraceLineBytes = 512;
constexpr unsigned kLargestDebugLine = 4096;
}  // namespace

void StartTracing() {
  win32::RegisterTraceProvider();
}

void StopTracing() {
  win32::UnregisterTraceProvider();
}

bool Enabled(TraceClass traceClass) {
  return (win32::TraceMask() & traceClass) != 0;
}
bool DebugOutputEnabled() {
  return win32::DebugListenerPresent();
}

void Write(TraceClass traceClass, const char* format, ...) {
  if (!Enabled(traceClass)) return;
  char line[kTraceLineBytes];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  win32::WriteTrace(traceClass, line);
}

void DebugOutputV(unsigned bufferSize, const char* format, va_list arguments) {
  if (!DebugOutputEnabled()) return;
  char line[kLargestDebugLine];
  const unsigned size = bufferSize < sizeof line ? bufferSize : sizeof line;
  std::vsnprintf(line, size, format, arguments);
  OutputDebugStringA(line);
}

void DebugOutput(unsigned bufferSize, const char* format, ...) {
  if (!DebugOutputEnabled()) return;
  va_list arguments;
  va_start(arguments, format);
  DebugOutputV(bufferSize, format, arguments);
  va_end(arguments);
}

}  // namespace trace
