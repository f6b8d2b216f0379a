#pragma once
// The steady clock on which every telemetry wait is measured: the updater's retry period and the tracer's minutes.
// It is the machine's steady clock, so a test can hold and move it also inside the built driver; waits then notice a
// move within a millisecond.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Telemetry {

class TelemetryClock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  static time_point Now();
  // now + span, saturating at the clock's largest value.
  static time_point After(duration span);

  // Waits on `wake` until `done()` holds or the deadline passes on this clock. A wake-up that leaves `done()` false
  // before the deadline waits again. Returns done().
  template <typename Predicate>
  static bool WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, time_point deadline,
                        Predicate done) {
    while (!done()) {
      if (Now() >= deadline) return done();
      if (Held()) {
        wake.wait_for(lock, kManualPollInterval);
      } else {
        wake.wait_until(lock, deadline);
      }
    }
    return true;
  }

  // For tests: from now on the clock stands still until Advance moves it.
  static void UseManualTime();
  static void Advance(duration span);

 private:
  static bool Held();
  static constexpr std::chrono::milliseconds kManualPollInterval{1};
};

}  // namespace Telemetry
