#include "telemetry/library/telemetry_clock.h"

namespace Telemetry {

std::atomic<bool> TelemetryClock::manual_{false};
std::atomic<TelemetryClock::duration::rep> TelemetryClock::manualTicks_{0};

TelemetryClock::time_point TelemetryClock::Now() {
  if (manual_.load(std::memory_order_acquire)) return time_point(duration(manualTicks_.load(std::memory_order_acquire)));
  return std::chrono::steady_clock::now();
}

TelemetryClock::time_point TelemetryClock::After(duration span) {
  const time_point now = Now();
  if (span <= duration::zero()) return now;
  if (time_point::max() - now < span) return time_point::max();
  return now + span;
}

void TelemetryClock::UseManualTime() {
  manualTicks_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_release);
  manual_.store(true, std::memory_order_release);
}

void TelemetryClock::Advance(duration span) {
  manualTicks_.fetch_add(span.count(), std::memory_order_acq_rel);
}

}  // namespace Telemetry
