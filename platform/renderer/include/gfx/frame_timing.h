#pragma once
// The frame timing record: the renderer keeps it and hands it out, the driver measures into it what each frame costs.
// Both sides read it, so its layout is fixed.

#include <cstddef>
#include <cstdint>

namespace ovn::gfx {

// The time measured so far and the steady-clock start while a measurement runs (0 otherwise), both in nanoseconds:
// totals are kept finer than the milliseconds they are reported in, so that many short measurements add up.
struct TimingAccumulator {
  int64_t totalNs = 0;
  int64_t startNs = 0;
};
static_assert(sizeof(TimingAccumulator) == 16);

struct FrameTimingRecord {
  uint32_t unused = 0;
  float total = 0;  // decodeSum + render + flush
  float av1 = 0;
  float h265 = 0;
  float h264 = 0;
  float jpeg = 0;
  float rle = 0;
  float decodeSum = 0;  // rle + jpeg + h264 + h265 + av1
  float render = 0;
  float flush = 0;
  float totalFrame = 0;
  uint32_t framesInLastSecond = 0;
  TimingAccumulator av1Time;
  TimingAccumulator h265Time;
  TimingAccumulator h264Time;
  TimingAccumulator jpegTime;
  TimingAccumulator rleTime;
  TimingAccumulator renderTime;
  TimingAccumulator flushTime;
  TimingAccumulator totalFrameTime;
};
static_assert(offsetof(FrameTimingRecord, total) == 4);
static_assert(offsetof(FrameTimingRecord, decodeSum) == 28);
static_assert(offsetof(FrameTimingRecord, totalFrame) == 40);
static_assert(offsetof(FrameTimingRecord, framesInLastSecond) == 44);
static_assert(offsetof(FrameTimingRecord, av1Time) == 48);
static_assert(offsetof(FrameTimingRecord, rleTime) == 112);
static_assert(offsetof(FrameTimingRecord, totalFrameTime) == 160);
static_assert(sizeof(FrameTimingRecord) == 176);

}  // namespace ovn::gfx
