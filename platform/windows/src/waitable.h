#pragma once
// Objects that a thread can wait for (events, mutexes, semaphores, threads, processes) and the one wait that serves
// them all. In-process objects change state under WaitLock() and call NotifyWaiters(); objects whose state changes
// outside the process (processes, named mutexes) are polled.

#include <chrono>
#include <mutex>
#include <optional>

#include "handle_table.h"

namespace win32::detail {

class Waitable : public KernelObject {
 public:
  // Under WaitLock(): takes the object for the thread when it is signalled (resets an auto-reset event, counts a
  // semaphore down, owns a mutex). `abandoned` is set when a mutex is taken from an owner that died.
  virtual bool TryAcquire(DWORD threadId, bool& abandoned) = 0;
  // Under WaitLock(): gives back what TryAcquire took, when a wait for all objects could not take the others.
  virtual void Undo(DWORD /*threadId*/) {}
  // True when the state changes without NotifyWaiters, so that a wait must look again from time to time.
  virtual bool NeedsPolling() const { return false; }
  // A wait for this object alone that the object does better itself (a timed lock, a poll); nothing otherwise.
  virtual std::optional<DWORD> WaitAlone(DWORD /*milliseconds*/) { return std::nullopt; }
};

std::mutex& WaitLock();
void NotifyWaiters();

// WaitForMultipleObjects on objects that are already looked up.
DWORD WaitForObjects(Waitable* const* objects, DWORD count, bool waitAll, DWORD milliseconds);

}  // namespace win32::detail
