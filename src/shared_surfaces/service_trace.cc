/*
 * Formats trace lines and hands them to the debugger output and to one replaceable forwarder.
 * TraceLine goes through TraceText, while DebugLine stops at the debugger output. TraceText and
 * SetTraceForwarder share one state, whose in-flight count lets a change of forwarder wait for
 * calls still running.
 */
#include "shared_surfaces/service_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include "win32/debug.h"

namespace gbuffer {

namespace {

struct Forwarding {
  std::mutex change;
  std::atomic<TraceForwarder> forwarder{nullptr};
  std::atomic<void*> context{nullptr};
  std::atomic<int> inFlight{0};
};

Forwarding& TheForwarding() {
  static Forwarding forwarding;
  return forwarding;
}

std::string Format(const char* format, va_list arguments) {
  char line[kTraceLineBytes];
  std::vsnprintf(line, sizeof line, format, arguments);
  return line;
}

}  // namespace

void TraceText(const std::string& text, bool isError) {
  OutputDebugStringA(text.c_str());
  Forwarding& f = TheForwarding();
  // Counted before the forwarder is read: once SetTraceForwarder has stored null and then seen
  // zero, a later line cannot pick up the old forwarder.
  f.inFlight.fetch_add(1);
  if (const TraceForwarder forward = f.forwarder.load()) forward(f.context.load(), text, isError);
  f.inFlight.fetch_sub(1);
}

void TraceLine(bool isError, const char* format, ...) {
  if (!win32::DebugListenerPresent() && !TheForwarding().forwarder.load()) return;
  va_list arguments;
  va_start(arguments, format);
  const std::string text = Format(format, arguments);
  va_end(arguments);
  TraceText(text, isError);
}

void DebugLine(const char* format, ...) {
  if (!win32::DebugListenerPresent()) return;
  va_list arguments;
  va_start(arguments, format);
  const std::string text = Format(format, arguments);
  va_end(arguments);
  OutputDebugStringA(text.c_str());
}

// Must not be called from inside a forwarder, which would wait for its own count to drop.
void SetTraceForwarder(TraceForwarder forwarder, void* context) {
  Forwarding& f = TheForwarding();
  const std::lock_guard<std::mutex> lock(f.change);
  f.forwarder.store(nullptr);
  while (f.inFlight.load() != 0) std::this_thread::yield();
  // The context goes in before the forwarder, so a line that loads the new forwarder finds its
  // context.
  f.context.store(context);
  f.forwarder.store(forwarder);
}

}  // namespace gbuffer
