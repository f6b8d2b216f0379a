#pragma once
// The count of threads inside the driver's procedures and its data guard, and the flag that close sets to refuse
// further data. Both are process-wide atomics: DriverClose waits on the count, the guard reads the flag first.
// The procedures take no lock of their own; the lock order of the driver is written down in protocol_mutex.h.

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
