#pragma once
// A fixed ring of the most recent unsigned samples. The slots never move or change their number, so the aggregate
// always covers every slot, including those never written (0). All operations take the ring's own mutex.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace Telemetry {

class ThreadSafeCircularBuffer {
 public:
  explicit ThreadSafeCircularBuffer(uint64_t capacity);

  // Stores over the oldest sample. A ring without slots ignores samples.
  void Store(uint64_t value);
  uint64_t Capacity() const { return capacity_; }

  // Runs `visit` on the slots with the mutex held.
  template <typename Visit>
  auto WithSlots(Visit&& visit) const {
    const std::lock_guard lock(mutex_);
    return visit(std::span<const uint64_t>(slots_));
  }

 private:
  std::vector<uint64_t> slots_;
  mutable std::mutex mutex_;
  uint64_t writeCount_ = 0;
  const uint64_t capacity_;
};

}  // namespace Telemetry
