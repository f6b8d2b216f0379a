#include "telemetry/library/circular_buffer.h"

namespace Telemetry {

ThreadSafeCircularBuffer::ThreadSafeCircularBuffer(uint64_t capacity) : slots_(capacity, 0), capacity_(capacity) {}

void ThreadSafeCircularBuffer::Store(uint64_t value) {
  const std::lock_guard lock(mutex_);
  if (capacity_ == 0) return;
  slots_[writeCount_ % capacity_] = value;
  ++writeCount_;
}

}  // namespace Telemetry
