#pragma once
// QxProtocolMutex: the one process-wide, non-recursive mutex of the protocol engine. It is held around every command
// handler but INIT's, and by the visually-ready timers. Take it through QxProtocolLock: code that runs both inside
// handlers and outside them (a capability update, the callback registry) then takes it only where this thread does
// not hold it already.
//
// Lock order, the one place it is written down (take them top to bottom, never upwards):
//   1. a session's dispatchMutex (one buffer of that session is dispatched at a time; recursive for the
//      loss-tolerant payload, which re-enters the dispatcher on the same thread)
//   2. the loss-tolerant component's lock
//   3. QxProtocolMutex
//   4. a display's recursive lock
// For surface sharing: the shared-surface server's main lock, then its copy lock, then the AppShare lock, then a
// display's lock; so no call reaches the server while a display's lock is held.

#include <mutex>

std::mutex& QxProtocolMutex();

// Holds QxProtocolMutex for a scope, unless this thread holds it already; then it does nothing.
class QxProtocolLock {
 public:
  QxProtocolLock();
  // For a mutex that this thread has just taken itself (a try_lock that succeeded): the lock releases it.
  explicit QxProtocolLock(std::adopt_lock_t);
  ~QxProtocolLock();
  QxProtocolLock(const QxProtocolLock&) = delete;
  QxProtocolLock& operator=(const QxProtocolLock&) = delete;

 private:
  bool owns_ = false;
};
