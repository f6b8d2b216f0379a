#ifndef BOOST_INTERPROCESS_POSIX_CONDITION_HPP
#define BOOST_INTERPROCESS_POSIX_CONDITION_HPP
// Stands in for Boost's process-shared pthread condition: 56 bytes, a bare generation counter. A waiter notes the
// generation, releases the mutex and sleeps until the generation moves; it leaves nothing behind, so a waiter that
// is killed cannot hold up those that notify or wait after it. The mutex is taken again with the library's bounded
// lock.

#include <boost/interprocess/detail/config_begin.hpp>
#include <boost/interprocess/detail/workaround.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/cv_status.hpp>
#include <boost/interprocess/sync/detail/common_algorithms.hpp>
#include <boost/interprocess/sync/posix/mutex.hpp>

namespace boost {
namespace interprocess {
namespace ipcdetail {

class posix_condition {
 public:
  posix_condition() = default;
  posix_condition(const posix_condition&) = delete;
  posix_condition& operator=(const posix_condition&) = delete;
  ~posix_condition() = default;

  void notify_one() {
    m_generation.fetch_add(1, std::memory_order_release);
    vdqx_futex::Wake(m_generation, 1);
  }

  void notify_all() {
    m_generation.fetch_add(1, std::memory_order_release);
    vdqx_futex::Wake(m_generation, INT_MAX);
  }

  template <typename L>
  void wait(L& lock) {
    if (!lock) throw lock_exception();
    do_wait(*lock.mutex(), nullptr);
  }

  template <typename L, typename Pr>
  void wait(L& lock, Pr pred) {
    if (!lock) throw lock_exception();
    while (!pred()) do_wait(*lock.mutex(), nullptr);
  }

  template <typename L, typename TimePoint>
  bool timed_wait(L& lock, const TimePoint& abs_time) {
    if (!lock) throw lock_exception();
    timespec deadline{};
    if (!vdqx_futex::ToDeadline(abs_time, deadline)) {
      do_wait(*lock.mutex(), nullptr);
      return true;
    }
    return do_wait(*lock.mutex(), &deadline);
  }

  template <typename L, typename TimePoint, typename Pr>
  bool timed_wait(L& lock, const TimePoint& abs_time, Pr pred) {
    if (!lock) throw lock_exception();
    timespec deadline{};
    const bool bounded = vdqx_futex::ToDeadline(abs_time, deadline);
    while (!pred()) {
      if (!do_wait(*lock.mutex(), bounded ? &deadline : nullptr)) return pred();
    }
    return true;
  }

  template <typename L, class TimePoint>
  cv_status wait_until(L& lock, const TimePoint& abs_time) {
    return timed_wait(lock, abs_time) ? cv_status::no_timeout : cv_status::timeout;
  }

  template <typename L, class TimePoint, typename Pr>
  bool wait_until(L& lock, const TimePoint& abs_time, Pr pred) {
    return timed_wait(lock, abs_time, pred);
  }

  template <typename L, class Duration>
  cv_status wait_for(L& lock, const Duration& dur) {
    return wait_until(lock, duration_to_ustime(dur));
  }

  template <typename L, class Duration, typename Pr>
  bool wait_for(L& lock, const Duration& dur, Pr pred) {
    return wait_until(lock, duration_to_ustime(dur), pred);
  }

 private:
  // False when the deadline passed before a notification.
  template <class Mutex>
  bool do_wait(Mutex& mutex, const timespec* deadline) {
    const uint32_t generation = m_generation.load(std::memory_order_acquire);
    mutex.unlock();
    const bool timedOut = vdqx_futex::Wait(m_generation, generation, deadline) == vdqx_futex::WaitResult::kTimedOut;
    timeout_when_locking_aware_lock(mutex);
    return !timedOut;
  }

  std::atomic<uint32_t> m_generation{0};
  uint8_t m_reserved[52] = {};
};

static_assert(sizeof(posix_condition) == 56);

}  // namespace ipcdetail
}  // namespace interprocess
}  // namespace boost

#include <boost/interprocess/detail/config_end.hpp>

#endif  // BOOST_INTERPROCESS_POSIX_CONDITION_HPP
