#pragma once
// The one-second window of frame timings: every counted frame adds a sample of the frame timing record's totals,
// samples older than a second drop out, and the record's averages are the window's sums over its frames.

#include <array>
#include <cstdint>
#include <deque>

#include "gfx/frame_timing.h"

namespace ovn::gfx {

class FrameTimings {
 public:
  static constexpr int64_t kWindowNs = 1'001'000'000;

  // Takes the totals of the record's eight accumulators (clearing them), adds the sample taken at nowNs and writes
  // the frames and averages back.
  void Update(FrameTimingRecord& record, int64_t nowNs);
  void Clear();
  uint32_t Frames() const { return static_cast<uint32_t>(samples_.size()); }

 private:
  struct Sample {
    int64_t timeNs = 0;
    std::array<int64_t, 8> totals{};  // nanoseconds
  };
  std::deque<Sample> samples_;
  std::array<int64_t, 8> sums_{};  // nanoseconds
};

}  // namespace ovn::gfx
