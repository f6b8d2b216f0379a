#ifndef BOOST_INTERPROCESS_DETAIL_POSIX_MUTEX_HPP
#define BOOST_INTERPROCESS_DETAIL_POSIX_MUTEX_HPP
// Stands in for Boost's process-shared pthread mutex: 8 bytes, as the shared layouts bind, on one futex word that
// holds the process id of its holder (0 when free), with a bit that says someone may be waiting.
//
// A holder that dies leaves its id behind. A waiter whose time runs out looks at that process: when it has ended,
// the waiter takes the lock over by marking it abandoned and wakes every other waiter. The data that the lock
// guarded may be half changed, so an abandoned lock is never taken again: every attempt fails at once with the
// library's owner-dead error and its lock time-out text, and the owner of the data makes it anew (a queue is
// created again under its name, a shared surface is re-created).

#include <signal.h>

#include <fstream>
#include <string>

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
  // The library's own text for a lock whose holder died.
  static constexpr const char* kOwnerDiedText =
      "Interprocess mutex timeout when locking. Possible deadlock: owner died without unlocking?";

  posix_mutex() = default;
  posix_mutex(const posix_mutex&) = delete;
  posix_mutex& operator=(const posix_mutex&) = delete;
  ~posix_mutex() = default;

  void lock() { acquire(nullptr); }

  bool try_lock() {
    uint32_t expected = 0;
    return m_state.compare_exchange_strong(expected, Self(), std::memory_order_acquire);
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

  // Only the holder's process unlocks: the library unlocks in a scoped lock's destructor also after a lock that
  // failed (a condition that could not take its mutex back), and that must not release another process's hold. An
  // abandoned lock stays abandoned.
  void unlock() {
    const uint32_t self = Self();
    uint32_t current = m_state.load(std::memory_order_relaxed);
    while (current != kAbandoned && (current & kHolder) == self) {
      if (m_state.compare_exchange_weak(current, 0, std::memory_order_release, std::memory_order_relaxed)) {
        if (current & kWaiters) vdqx_futex::Wake(m_state, 1);
        return;
      }
    }
  }

 private:
  static constexpr uint32_t kWaiters = 0x80000000u;
  // No process id comes near it: Linux gives at most 2^22.
  static constexpr uint32_t kAbandoned = 0x40000000u;
  static constexpr uint32_t kHolder = 0x3FFFFFFFu;

  static uint32_t Self() { return static_cast<uint32_t>(::getpid()); }

  // Whether the process has ended: gone, or a zombie that nobody has reaped yet. An unknown holder counts as alive.
  static bool HasEnded(uint32_t processId) {
    if (processId == 0) return false;
    if (::kill(static_cast<pid_t>(processId), 0) != 0) return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'Z';
  }

  [[noreturn]] static void Abandoned() { throw interprocess_exception(owner_dead_error, kOwnerDiedText); }

  // False when the deadline passed with a living holder; throws for an abandoned lock.
  bool acquire(const timespec* deadline) {
    const uint32_t self = Self();
    uint32_t current = 0;
    if (m_state.compare_exchange_strong(current, self, std::memory_order_acquire, std::memory_order_relaxed))
      return true;
    bool timedOut = false;
    for (;;) {
      if (current == kAbandoned) Abandoned();
      if (current == 0) {
        // Others may still sleep: the holder wakes one when it unlocks.
        if (m_state.compare_exchange_weak(current, self | kWaiters, std::memory_order_acquire,
                                          std::memory_order_relaxed))
          return true;
        continue;
      }
      if (timedOut) {
        if (!HasEnded(current & kHolder)) {
          // The unlock that woke this waiter as its time ran out meant to hand the lock on, and whoever took it in
          // between may not have marked the waiters: pass the wake on rather than leave another sleeper waiting on a
          // lock that nobody will tell it about.
          vdqx_futex::Wake(m_state, 1);
          return false;
        }
        if (m_state.compare_exchange_strong(current, kAbandoned, std::memory_order_acq_rel, std::memory_order_relaxed))
          vdqx_futex::Wake(m_state, INT_MAX);
        current = m_state.load(std::memory_order_relaxed);
        continue;
      }
      const uint32_t waiting = current | kWaiters;
      if (current != waiting &&
          !m_state.compare_exchange_weak(current, waiting, std::memory_order_relaxed, std::memory_order_relaxed))
        continue;
      timedOut = vdqx_futex::Wait(m_state, waiting, deadline) == vdqx_futex::WaitResult::kTimedOut ||
                 (deadline && vdqx_futex::DeadlinePassed(*deadline));
      current = m_state.load(std::memory_order_relaxed);
    }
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
