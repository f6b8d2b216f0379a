/*
 * Turns the nanosecond totals gathered by the profiling timers into per-frame averages over a
 * sliding window. Update moves the totals out of the record into a new sample, keeps running sums
 * by adding what enters and subtracting what leaves, and writes the averages into the same record.
 */
#include "display/frame_timings.h"

#include "display/profile.h"

namespace ovn::gfx {
namespace {

// The record's accumulators in the order of a sample's totals.
enum Slot { kAv1, kH265, kH264, kJpeg, kRle, kRender, kFlush, kTotalFrame, kSlots };

// The pointer list must follow the order of Slot, since sums and samples are indexed by it.
TimingAccumulator& Accumulator(FrameTimingRecord& record, int slot) {
  TimingAccumulator* accumulators[kSlots] = {&record.av1Time,   &record.h265Time,      &record.h264Time,
                                             &record.jpegTime,  &record.rleTime,       &record.renderTime,
                                             &record.flushTime, &record.totalFrameTime};
  return *accumulators[slot];
}

}  // namespace

void FrameTimings::Update(FrameTimingRecord& record, int64_t nowNs) {
  Sample sample{nowNs, {}};
  for (int slot = 0; slot < kSlots; ++slot) {
    TimingAccumulator& accumulator = Accumulator(record, slot);
    sample.totals[slot] = accumulator.totalNs;
    // Only the total is cleared; a timer still running keeps its startNs and lands in a later
    // sample.
    accumulator.totalNs = 0;
    sums_[slot] += sample.totals[slot];
  }
  samples_.push_back(sample);
  // The sample just added has age 0, so the loop stops there at the latest and the division below
  // has at least one frame.
  while (nowNs - samples_.front().timeNs >= kWindowNs) {
    for (int slot = 0; slot < kSlots; ++slot) sums_[slot] -= samples_.front().totals[slot];
    samples_.pop_front();
  }

  const uint32_t frames = Frames();
  record.framesInLastSecond = frames;
  // Averages are milliseconds per frame, of totals kept in nanoseconds.
  const auto average = [&](int slot) { return float(double(sums_[slot]) / double(kNsPerMs) / double(frames)); };
  // A sum of 30,000,000 ns over 4 frames gives 7.5 ms.
  record.av1 = average(kAv1);
  record.h265 = average(kH265);
  record.h264 = average(kH264);
  record.jpeg = average(kJpeg);
  record.rle = average(kRle);
  record.render = average(kRender);
  record.flush = average(kFlush);
  record.totalFrame = average(kTotalFrame);
  record.decodeSum = record.rle + record.jpeg + record.h264 + record.h265 + record.av1;
  // totalFrame stays out of this sum because it is measured on its own.
  record.total = record.decodeSum + record.render + record.flush;
}

void FrameTimings::Clear() {
  samples_.clear();
  sums_ = {};
}

}  // namespace ovn::gfx
