#pragma once
// The end of a frame, the server's frame measurements, and the stopwatches that let the server time intervals on the
// client.

#include <array>
#include <cstdint>

struct QxSessionContext;
struct QxCommandStream;
struct QxNoParams;

struct QxFrameMetricsParams {
  uint8_t kind = 0;
  uint8_t present = 0;  // bit i: metric i was sent; bit 0 also brings the source
  uint8_t source = 0;
  uint32_t frameValue = 0;
  std::array<uint32_t, 5> metrics{};
};

struct QxStopwatchParams {
  uint16_t stopwatchId = 0;
};

bool validate_QX2_END_OF_FRAME(QxCommandStream& stream, QxNoParams& p);
bool validate_QX2_FRAME_METRICS(QxCommandStream& stream, QxFrameMetricsParams& p);
// START_STOPWATCH and STOP_STOPWATCH.
bool validate_QX2_START_STOPWATCH(QxCommandStream& stream, QxStopwatchParams& p);

uint32_t Qx2CmdEndOfFrame(QxSessionContext& session);
uint32_t Qx2CmdFrameMetrics(QxSessionContext& session, QxFrameMetricsParams& p);
uint32_t Qx2CmdStartStopwatch(QxSessionContext& session, QxStopwatchParams& p);
uint32_t Qx2CmdStopStopwatch(QxSessionContext& session, QxStopwatchParams& p);
