/*
 * Measures how long decoding, rendering, flushing and whole frames take, and adds it to the
 * renderer's frame timing record. Scoped timers and command hooks both pick an accumulator by
 * kind, set its start and later add the elapsed time to its total. A start of 0 means not running.
 * An accumulator holds one start, so timings of the same kind must not nest: the inner start
 * replaces the outer one.
 */
#include "display/profile.h"

#include "display/gfx_display.h"
#include "win32/time.h"

namespace ovn::gfx {
namespace {

// The accumulator that the command hooks time, or null for the kinds they do not.
TimingAccumulator* CommandAccumulator(GfxRenderer* renderer, uint32_t kind) {
  if (!renderer) return nullptr;
  FrameTimingRecord* record = renderer->FrameTiming();
  if (!record) return nullptr;
  if (kind != kProfileJpeg && kind != kProfileRle && kind != kProfileTotalFrame) return nullptr;
  return AccumulatorOf(*record, kind);
}

}  // namespace

TimingAccumulator* AccumulatorOf(FrameTimingRecord& record, uint32_t kind) {
  switch (kind) {
    case kProfileH265:
      return &record.h265Time;
    case kProfileH264:
      return &record.h264Time;
    case kProfileJpeg:
      return &record.jpegTime;
    case kProfileRle:
      return &record.rleTime;
    case kProfileRender:
      return &record.renderTime;
    case kProfileFlush:
      return &record.flushTime;
    case kProfileTotalFrame:
      return &record.totalFrameTime;
    case kProfileAv1:
      return &record.av1Time;
    default:
      return nullptr;
  }
}

int64_t SteadyNowNs() {
  constexpr int64_t kNsPerSecond = 1'000'000'000;
  // The counter's frequency is fixed at boot, so it is asked for once.
  static const int64_t perSecond = [] {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart > 0 ? frequency.QuadPart : kNsPerSecond;
  }();
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  // Whole seconds and the rest are converted apart, since count times 1,000,000,000 would overflow
  // 64 bits after about 15 minutes at 10 MHz. At that rate 25,000,001 counts give 2,000,000,000 +
  // 500,000,100 ns.
  const int64_t now = count.QuadPart / perSecond * kNsPerSecond + count.QuadPart % perSecond * kNsPerSecond / perSecond;
  // 0 is reserved for a stopped timer, so it is never returned as a time.
  return now ? now : 1;
}

int64_t StopAccumulator(TimingAccumulator& accumulator, int64_t nowNs) {
  if (accumulator.startNs == 0) return 0;
  const int64_t elapsedNs = nowNs - accumulator.startNs;
  accumulator.totalNs += elapsedNs;
  // Clearing the start makes a second stop return 0 and add nothing.
  accumulator.startNs = 0;
  return elapsedNs;
}

// With an accumulator the full nanoseconds go to the record and only the result is cut to whole
// milliseconds; without one the call's own start is used.
int64_t ProfileCall::Stop() {
  if (accumulator) return StopAccumulator(*accumulator, SteadyNowNs()) / kNsPerMs;
  if (startNs == 0) return 0;
  const int64_t elapsedMs = (SteadyNowNs() - startNs) / kNsPerMs;
  startNs = 0;
  return elapsedMs;
}

Profile::Profile(FrameTimingRecord* record, uint32_t kind) {
  // The frame as a whole is timed by the command hooks, not by scoped timers.
  if (!record || kind >= kProfileKinds || kind == kProfileTotalFrame) return;
  call_.accumulator = AccumulatorOf(*record, kind);
  call_.accumulator->startNs = SteadyNowNs();
}

bool ProfileCommandBegin(GfxRenderer* renderer, uint32_t kind) {
  TimingAccumulator* accumulator = CommandAccumulator(renderer, kind);
  if (!accumulator) return false;
  accumulator->startNs = SteadyNowNs();
  return true;
}

// Returns fractional milliseconds, and 0 when no matching begin is pending.
float ProfileCommandEnd(GfxRenderer* renderer, uint32_t kind) {
  TimingAccumulator* accumulator = CommandAccumulator(renderer, kind);
  if (!accumulator || accumulator->startNs == 0) return 0.0f;
  return float(StopAccumulator(*accumulator, SteadyNowNs())) / float(kNsPerMs);
}

// A null display gives a null renderer, which the command hooks accept, so the calls can be
// chained unchecked.
GfxRenderer* GetRendererOfDisplay(GfxDisplay* display) {
  return display ? display->GetRenderer() : nullptr;
}

}  // namespace ovn::gfx
