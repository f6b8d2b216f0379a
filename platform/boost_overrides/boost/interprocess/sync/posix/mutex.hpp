#ifndef BOOST_INTERPROCESS_DETAIL_POSIX_MUTEX_HPP
#define BOOST_INTERPROCESS_DETAIL_POSIX_MUTEX_HPP
// Stands in for Boost's process-shared pthread mutex: 8 bytes, as the shared layouts bind, on one futex word
// (0 free, 1 taken, 2 taken with waiters). It keeps no owner, so any wait can be bounded and nothing hangs on a
// holder that died.

#include <boost/interprocess/detail/config_begin.hpp>
#include <boost/interprocess/detail/workaround.hpp>
#include <boost/interprocess/exceptions.hpp>

#include "vdqx/futex.hpp"

namespace boost {
namespace interprocess {
namespace ipcdetail {

class posix_condition;

class alignas(8) posix_mutex {
 public:
  posix_mutex() = default;
  posix_mutex(const posix_mutex&) = delete;
  posix_mutex& operator=(const posix_mutex&) = delete;
  ~posix_mutex() = default;

  void lock() { acquire(nullptr); }

  bool try_lock() {
    uint32_t expected = 0;
    return m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire);
  }

  template <class TimePoint>
  bool timed_lock(const TimePoint& abs_time) {
    timespec deadline{};
    if (!vdqx_futex::ToDeadline(abs_time, deadline)) {
      lock();
      return true;
    }
    return acquire(&deadline);
  }

  template <class TimePoint>
  bool try_lock_until(const TimePoint& abs_time) {
    return timed_lock(abs_time);
  }

  template <class Duration>
  bool try_lock_for(const Duration& dur) {
    return timed_lock(duration_to_ustime(dur));
  }

  void unlock() {
    if (m_state.exchange(0, std::memory_order_release) == 2) vdqx_futex::Wake(m_state, 1);
  }

 private:
  bool acquire(const timespec* deadline) {
    if (try_lock()) return true;
    while (m_state.exchange(2, std::memory_order_acquire) != 0) {
      if (vdqx_futex::Wait(m_state, 2, deadline) == vdqx_futex::WaitResult::kTimedOut ||
          (deadline && vdqx_futex::DeadlinePassed(*deadline))) {
        uint32_t expected = 0;
        return m_state.compare_exchange_strong(expected, 2, std::memory_order_acquire);
      }
    }
    return true;
  }

  std::atomic<uint32_t> m_state{0};
  uint32_t m_reserved = 0;
};

static_assert(sizeof(posix_mutex) == 8);

}  // namespace ipcdetail
}  // namespace interprocess
}  // namespace boost

#include <boost/interprocess/detail/config_end.hpp>

#endif  // BOOST_INTERPROCESS_DETAIL_POSIX_MUTEX_HPP
