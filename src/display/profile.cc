#include "display/profile.h"

#include "display/gfx_display.h"
#include "win32/time.h"

namespace ovn::gfx {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;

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
  LARGE_INTEGER count{}, frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const int64_t perSecond = frequency.QuadPart > 0 ? frequency.QuadPart : kNsPerSecond;
  const int64_t now = count.QuadPart / perSecond * kNsPerSecond + count.QuadPart % perSecond * kNsPerSecond / perSecond;
  return now ? now : 1;
}

int64_t ProfileCall::Stop() {
  int64_t& start = accumulator ? accumulator->startNs : startNs;
  if (start == 0) return 0;
  const int64_t elapsedMs = (SteadyNowNs() - start) / kNsPerMs;
  if (accumulator) accumulator->totalMs += elapsedMs;
  start = 0;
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

float ProfileCommandEnd(GfxRenderer* renderer, uint32_t kind) {
  TimingAccumulator* accumulator = CommandAccumulator(renderer, kind);
  if (!accumulator || accumulator->startNs == 0) return 0.0f;
  const int64_t elapsedNs = SteadyNowNs() - accumulator->startNs;
  accumulator->totalMs += elapsedNs / kNsPerMs;
  accumulator->startNs = 0;
  return float(elapsedNs) / float(kNsPerMs);
}

GfxRenderer* GetRendererOfDisplay(GfxDisplay* display) {
  return display ? display->GetRenderer() : nullptr;
}

}  // namespace ovn::gfx
