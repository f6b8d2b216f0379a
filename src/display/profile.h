#pragma once
// Scoped timers that measure into the renderer's frame timing record, and the hooks that time whole commands.

#include <cstdint>

#include "gfx/frame_timing.h"
#include "gfx/renderer.h"

namespace ovn::gfx {

class GfxDisplay;

// Profile kinds, each naming one accumulator of the frame timing record.
enum ProfileKind : uint32_t {
  kProfileH265 = 0,
  kProfileH264 = 1,
  kProfileJpeg = 2,
  kProfileRle = 3,
  kProfileRender = 4,
  kProfileFlush = 5,
  kProfileTotalFrame = 6,  // started and stopped by the command hooks only
  kProfileAv1 = 7,
  kProfileKinds = 8,
};

// The accumulator of a kind, or null for a kind beyond the record.
TimingAccumulator* AccumulatorOf(FrameTimingRecord& record, uint32_t kind);

inline constexpr int64_t kNsPerMs = 1'000'000;

// Nanoseconds of the steady clock; never 0, since 0 means "not running".
int64_t SteadyNowNs();

// Ends a running measurement at nowNs: adds the elapsed nanoseconds to the total, clears the start and answers them;
// 0 when nothing was running.
int64_t StopAccumulator(TimingAccumulator& accumulator, int64_t nowNs);

// The running part of a timer: the accumulator it measures into, or its own start.
struct ProfileCall {
  TimingAccumulator* accumulator = nullptr;
  int64_t startNs = 0;

  // The elapsed whole milliseconds, added to the accumulator; 0 when nothing was running.
  int64_t Stop();
};

class Profile {
 public:
  Profile(FrameTimingRecord* record, uint32_t kind);
  virtual ~Profile() { call_.Stop(); }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  int64_t Stop() { return call_.Stop(); }

 private:
  ProfileCall call_;
};

// Whole-command timing of the JPEG, run-length and frame accumulators (kinds 2, 3 and 6).
bool ProfileCommandBegin(GfxRenderer* renderer, uint32_t kind);
float ProfileCommandEnd(GfxRenderer* renderer, uint32_t kind);

GfxRenderer* GetRendererOfDisplay(GfxDisplay* display);

}  // namespace ovn::gfx
