#pragma once
// The count of threads inside the driver's procedures and its data guard, and the flag that close sets to refuse
// further data. Both are process-wide atomics: DriverClose waits on the count, the guard reads the flag first.
//
// Lock order of the driver, the one place it is written down (take them top to bottom, never upwards):
//   1. no lock of the driver's own: procedures and the guard only count themselves here
//   2. a session's dispatchMutex (the dispatcher, one buffer of a session at a time)
//   3. the loss-tolerant component's lock
//   4. QxProtocolMutex
//   5. a display's recursive lock
// The engine's own state lock is never held while the driver is called, and timers are destroyed outside
// QxProtocolMutex, since the engine waits for a running callback.

#include <atomic>
#include <cstdint>

std::atomic<int32_t>& DriverBusyCount();
std::atomic<uint32_t>& DriverClosing();

// Counts a procedure in for its lifetime; when other threads are inside already it writes the procedure's warning
// ("VDQX: %s: WARNING! %d thread(s) already processing IN this driver!") to the debug output.
class BusyScope {
 public:
  explicit BusyScope(const char* procedure);
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

  // How many threads were inside, this one included, when it came in.
  int32_t Entered() const { return entered_; }

 private:
  int32_t entered_;
};
