#include "probing/decoders/probe_log.h"

#include <cstdarg>
#include <cstdio>

#include "trace/trace.h"
#include "win32/debug.h"

namespace ovn::gfx::decoder {
namespace {
constexpr size_t kProbeLogBufferSize = 1024;
}

void ProbeLogInfoSink(const char* text) {
  OutputDebugStringA(text);
  DVQ_TRACE(DVQ_INFO, "%s", text);
}

void ProbeLogErrorSink(const char* text) {
  OutputDebugStringA(text);
  DVQ_TRACE(DVQ_ERROR, "%s", text);
}

ProbeLogSink& ProbeLogInfo() {
  static ProbeLogSink sink = ProbeLogInfoSink;
  return sink;
}

ProbeLogSink& ProbeLogError() {
  static ProbeLogSink sink = ProbeLogErrorSink;
  return sink;
}

void ProbeLog(ProbeLogSink sink, const char* format, ...) {
  if (!sink) return;
  char text[kProbeLogBufferSize];
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (written < 0) return;
  sink(text);
}

}  // namespace ovn::gfx::decoder
