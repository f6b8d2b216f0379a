#pragma once
// The end of a frame for the session: the display presents and measures the frame, the server learns the frame rate
// it may send at, and the performance counters take the frame's timings.

#include <cstdint>

struct QxSessionContext;

// countFrame: the frame counts in the statistics and the frame counter. Always true.
bool FlushFrame(QxSessionContext& session, uint8_t countFrame, uint32_t frameNumber, uint16_t value, uint8_t priority);
