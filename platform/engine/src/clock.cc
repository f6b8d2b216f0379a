#include "engine/clock.h"

#include <chrono>
#include <thread>

namespace engine {

void Clock::OnChange(std::function<void()> listener) {
  const std::lock_guard lock(listenerMutex_);
  listener_ = std::move(listener);
}

void Clock::Changed() {
  std::function<void()> listener;
  {
    const std::lock_guard lock(listenerMutex_);
    listener = listener_;
  }
  if (listener) listener();
}

namespace {
int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

SteadyClock::SteadyClock() : startNs_(SteadyNs()) {}

uint64_t SteadyClock::NowMs() const {
  return static_cast<uint64_t>(SteadyNs() - startNs_) / 1'000'000;
}

void SteadyClock::Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SteadyClock::WaitUntil(uint64_t deadline, std::unique_lock<std::mutex>& lock, std::condition_variable& wake) {
  const uint64_t now = NowMs();
  if (deadline <= now) return;
  if (deadline == UINT64_MAX) {
    wake.wait(lock);
    return;
  }
  wake.wait_for(lock, std::chrono::milliseconds(deadline - now));
}

void ManualClock::WaitUntil(uint64_t deadline, std::unique_lock<std::mutex>& lock, std::condition_variable& wake) {
  // Only Advance moves this clock, and it wakes the waiter through the change listener.
  if (deadline <= NowMs()) return;
  wake.wait(lock);
}

void ManualClock::Advance(uint64_t milliseconds) {
  nowMs_ += milliseconds;
  Changed();
}

}  // namespace engine
