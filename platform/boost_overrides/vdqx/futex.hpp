#pragma once
// The one primitive under the interprocess locks: a 32-bit word in shared memory that processes wait on and wake
// through the kernel. Waits take an absolute deadline on the system clock, as Boost's time points are in UTC.
// The mutex records its holder's process, so that a waiter can tell a lock whose holder died (mutex.hpp); the
// condition and the semaphore keep no owner, so a process that dies in them leaves nothing to repair.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>

#include <boost/interprocess/detail/timed_utils.hpp>
#include <boost/interprocess/sync/posix/timepoint_to_timespec.hpp>

namespace vdqx_futex {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

enum class WaitResult { kWoken, kTimedOut };

// Waits while the word holds expected; a null deadline waits without limit. Spurious returns are allowed.
inline WaitResult Wait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* deadline) {
  const int op = deadline ? (FUTEX_WAIT_BITSET | FUTEX_CLOCK_REALTIME) : FUTEX_WAIT;
  const long result =
      ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op, expected, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
  return (result == -1 && errno == ETIMEDOUT) ? WaitResult::kTimedOut : WaitResult::kWoken;
}

inline void Wake(std::atomic<uint32_t>& word, int count) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, count, nullptr, nullptr, 0);
}

inline bool DeadlinePassed(const timespec& deadline) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// A Boost time point as a deadline, or nothing for "for ever".
template <class TimePoint>
inline bool ToDeadline(const TimePoint& abs_time, timespec& deadline) {
  if (boost::interprocess::ipcdetail::is_pos_infinity(abs_time)) return false;
  deadline = boost::interprocess::ipcdetail::timepoint_to_timespec(abs_time);
  return true;
}

}  // namespace vdqx_futex
