#ifndef BOOST_INTERPROCESS_POSIX_SEMAPHORE_HPP
#define BOOST_INTERPROCESS_POSIX_SEMAPHORE_HPP
// Stands in for Boost's process-shared POSIX semaphore: 16 bytes, a count and a waiter hint on futex words. Any
// process may post, which the control block's forced release relies on.

#include <boost/interprocess/detail/config_begin.hpp>
#include <boost/interprocess/detail/workaround.hpp>
#include <boost/interprocess/exceptions.hpp>

#include "vdqx/futex.hpp"

namespace boost {
namespace interprocess {
namespace ipcdetail {

class posix_semaphore {
 public:
  explicit posix_semaphore(unsigned int initialCount) : m_count(initialCount) {}
  posix_semaphore(const posix_semaphore&) = delete;
  posix_semaphore& operator=(const posix_semaphore&) = delete;
  ~posix_semaphore() = default;

  void post() {
    m_count.fetch_add(1);
    // A waiter that was killed leaves the hint raised; that costs a needless wake, never a lost one.
    if (m_waiters.load() != 0) vdqx_futex::Wake(m_count, 1);
  }

  void wait() { acquire(nullptr); }

  bool try_wait() {
    uint32_t count = m_count.load(std::memory_order_relaxed);
    while (count != 0) {
      if (m_count.compare_exchange_weak(count, count - 1, std::memory_order_acquire)) return true;
    }
    return false;
  }

  template <class TimePoint>
  bool timed_wait(const TimePoint& abs_time) {
    timespec deadline{};
    if (!vdqx_futex::ToDeadline(abs_time, deadline)) {
      wait();
      return true;
    }
    return acquire(&deadline);
  }

 private:
  bool acquire(const timespec* deadline) {
    while (!try_wait()) {
      m_waiters.fetch_add(1);
      const auto result = vdqx_futex::Wait(m_count, 0, deadline);
      m_waiters.fetch_sub(1);
      if (result == vdqx_futex::WaitResult::kTimedOut || (deadline && vdqx_futex::DeadlinePassed(*deadline)))
        return try_wait();
    }
    return true;
  }

  std::atomic<uint32_t> m_count;
  std::atomic<uint32_t> m_waiters{0};
  uint64_t m_reserved = 0;
};

static_assert(sizeof(posix_semaphore) == 16);

}  // namespace ipcdetail
}  // namespace interprocess
}  // namespace boost

#include <boost/interprocess/detail/config_end.hpp>

#endif  // BOOST_INTERPROCESS_POSIX_SEMAPHORE_HPP
