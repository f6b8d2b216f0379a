#include "telemetry/library/telemetry_clock.h"

#include "win32/steady_clock.h"

namespace Telemetry {

TelemetryClock::time_point TelemetryClock::Now() {
  // The machine's clock counts from the same origin as the standard steady clock.
  return time_point(std::chrono::duration_cast<duration>(std::chrono::nanoseconds(win32::SteadyClockNanoseconds())));
}

TelemetryClock::time_point TelemetryClock::After(duration span) {
  const time_point now = Now();
  if (span <= duration::zero()) return now;
  if (time_point::max() - now < span) return time_point::max();
  return now + span;
}

bool TelemetryClock::Held() {
  return win32::SteadyClockHeld();
}

void TelemetryClock::UseManualTime() {
  win32::testing::HoldSteadyClock();
}

void TelemetryClock::Advance(duration span) {
  win32::testing::AdvanceSteadyClock(std::chrono::duration_cast<std::chrono::nanoseconds>(span).count());
}

}  // namespace Telemetry
