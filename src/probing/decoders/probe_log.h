#pragma once
// The decoder probe's messages: formatted into a 1024-byte buffer (a longer text is cut) and handed to a sink.
// Both default sinks write the text to the debugger output and to the trace.

namespace ovn::gfx::decoder {

using ProbeLogSink = void (*)(const char* text);

void ProbeLogInfoSink(const char* text);
void ProbeLogErrorSink(const char* text);

// The process-wide sinks; a test may replace them. A null sink drops the message.
ProbeLogSink& ProbeLogInfo();
ProbeLogSink& ProbeLogError();

void ProbeLog(ProbeLogSink sink, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace ovn::gfx::decoder
