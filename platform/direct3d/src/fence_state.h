#pragma once
// The value of one fence, shared by every interface that names it: the fence's own and those opened from its shared
// handle on other devices. Events asked for are set when the value is reached; a removed device completes all.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "win32/types.h"

namespace d3d {

class GpuTimeline;

class FenceState {
 public:
  explicit FenceState(uint64_t initial) : value_(initial) {}

  uint64_t Completed() const;
  void Signal(uint64_t value);
  // The event is set once the value is reached (now, when it has been).
  void SetEventOnCompletion(uint64_t value, HANDLE event);
  // Blocks the timeline's worker until the value is reached or the timeline stops.
  void GpuWait(uint64_t value, const GpuTimeline& timeline);
  // The device that made the fence is gone: every value counts as reached.
  void CompleteAll();

 private:
  struct Waiter {
    uint64_t value;
    HANDLE event;
  };

  mutable std::mutex mutex_;
  std::condition_variable reached_;
  uint64_t value_;
  bool completeForGood_ = false;  // its device is gone: later signals change nothing
  std::vector<Waiter> waiters_;
};

}  // namespace d3d
