#pragma once
// QxProtocolMutex: the one process-wide, non-recursive mutex of the protocol engine. It is held around every command
// handler but INIT's, and will be taken by the visually-ready timers and the restart after a capability update.
// Take it only through QxProtocolLock, which knows whether this thread holds it, so that code reached both from
// handlers and from elsewhere (a capability update) never locks it twice and defers what must run after release.
//
// Lock order, the one place it is written down (take them top to bottom, never upwards):
//   1. a session's dispatchMutex (one buffer of that session is dispatched at a time; recursive for the
//      loss-tolerant payload, which re-enters the dispatcher on the same thread)
//   2. the loss-tolerant component's lock
//   3. QxProtocolMutex
//   4. a display's recursive lock
// For surface sharing: the shared-surface server's main lock, then the AppShare lock, then a display's lock.

#include <functional>
#include <mutex>
#include <vector>

std::mutex& QxProtocolMutex();

class QxProtocolLock {
 public:
  QxProtocolLock();
  // Releases the mutex, then runs what was deferred while it was held.
  ~QxProtocolLock();
  QxProtocolLock(const QxProtocolLock&) = delete;
  QxProtocolLock& operator=(const QxProtocolLock&) = delete;

  static bool HeldByThisThread();
  // Runs work once this thread no longer holds the mutex: at once when it holds none.
  static void RunAfterRelease(std::function<void()> work);
};
