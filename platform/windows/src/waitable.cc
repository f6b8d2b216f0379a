/*
 * Runs a wait for one or all of several objects under a single process-wide lock and condition
 * variable. WaitForObjects tries to take the objects, sleeps until a notification, a poll or the
 * deadline, and tries again. Because attempts and in-process state changes share WaitLock(), a
 * change cannot slip in between a failed attempt and the sleep.
 */
#include "waitable.h"

#include <condition_variable>

#include "win32/sync.h"
#include "win32/threads.h"

namespace win32::detail {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(2);
constexpr DWORD kWaitAbandoned0 = WAIT_ABANDONED;

std::condition_variable& Changed() {
  // Never deleted, so threads still waiting while the process exits do not lose it.
  static auto* changed = new std::condition_variable;
  return *changed;
}

// Takes every object or none; answers the result for a satisfied wait, or WAIT_TIMEOUT when it was not.
DWORD TryAll(Waitable* const* objects, DWORD count, DWORD thread) {
  bool anyAbandoned = false;
  for (DWORD i = 0; i < count; ++i) {
    bool abandoned = false;
    // On a refusal at index i, the loop below undoes i - 1 down to 0; the object that refused took
    // nothing.
    if (!objects[i]->TryAcquire(thread, abandoned)) {
      while (i-- > 0) objects[i]->Undo(thread);
      return WAIT_TIMEOUT;
    }
    anyAbandoned |= abandoned;
  }
  return anyAbandoned ? kWaitAbandoned0 : WAIT_OBJECT_0;
}

DWORD TryAny(Waitable* const* objects, DWORD count, DWORD thread) {
  for (DWORD i = 0; i < count; ++i) {
    bool abandoned = false;
    if (objects[i]->TryAcquire(thread, abandoned)) return (abandoned ? kWaitAbandoned0 : WAIT_OBJECT_0) + i;
  }
  return WAIT_TIMEOUT;
}

}  // namespace

std::mutex& WaitLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

void NotifyWaiters() {
  Changed().notify_all();
}

DWORD WaitForObjects(Waitable* const* objects, DWORD count, bool waitAll, DWORD milliseconds) {
  using Clock = std::chrono::steady_clock;
  const DWORD thread = GetCurrentThreadId();
  const bool forever = milliseconds == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  bool polling = false;
  for (DWORD i = 0; i < count; ++i) polling |= objects[i]->NeedsPolling();

  std::unique_lock guard(WaitLock());
  for (;;) {
    const DWORD result = waitAll ? TryAll(objects, count, thread) : TryAny(objects, count, thread);
    if (result != WAIT_TIMEOUT) return result;
    const auto now = Clock::now();
    // Checked after the attempt, so a timeout of 0 still tries once.
    if (!forever && now >= deadline) return WAIT_TIMEOUT;
    // An endless wait sleeps an hour at a time and loops.
    auto until = forever ? now + std::chrono::hours(1) : deadline;
    if (polling && until > now + kPollInterval) until = now + kPollInterval;
    Changed().wait_until(guard, until);
  }
}

}  // namespace win32::detail
