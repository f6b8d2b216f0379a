#include "fence_state.h"

#include <algorithm>
#include <chrono>

#include "gpu_timeline.h"
#include "win32/sync.h"

namespace d3d {

namespace {
// How often a GPU wait looks whether its timeline is being destroyed.
constexpr auto kStopPoll = std::chrono::milliseconds(10);
}  // namespace

uint64_t FenceState::Completed() const {
  const std::lock_guard lock(mutex_);
  return value_;
}

void FenceState::CompleteAll() {
  Signal(UINT64_MAX);
  const std::lock_guard lock(mutex_);
  completeForGood_ = true;
}

void FenceState::Signal(uint64_t value) {
  std::vector<HANDLE> due;
  {
    const std::lock_guard lock(mutex_);
    if (completeForGood_) return;
    value_ = value;
    const auto reached = std::partition(waiters_.begin(), waiters_.end(),
                                        [value](const Waiter& waiter) { return waiter.value > value; });
    for (auto it = reached; it != waiters_.end(); ++it) due.push_back(it->event);
    waiters_.erase(reached, waiters_.end());
  }
  reached_.notify_all();
  for (HANDLE event : due) SetEvent(event);
}

void FenceState::SetEventOnCompletion(uint64_t value, HANDLE event) {
  {
    const std::lock_guard lock(mutex_);
    if (value_ < value) {
      waiters_.push_back(Waiter{value, event});
      return;
    }
  }
  SetEvent(event);
}

void FenceState::GpuWait(uint64_t value, const GpuTimeline& timeline) {
  std::unique_lock lock(mutex_);
  while (value_ < value && !timeline.Stopping()) reached_.wait_for(lock, kStopPoll);
}

}  // namespace d3d
