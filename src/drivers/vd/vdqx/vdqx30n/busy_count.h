#pragma once
// The count of threads inside the driver's procedures and its data guard, and the flag that close sets to refuse
// further data. Both are process-wide atomics: DriverClose waits on the count, the guard reads the flag first.
// The procedures take no lock of their own; the lock order of the driver is written down in protocol_mutex.h.

#include <atomic>
#include <cstdint>

std::atomic<int32_t>& DriverBusyCount();
std::atomic<uint32_t>& DriverClosing();

// The procedures that count themselves, each with its own warning.
enum class BusyProcedure { kDispatch, kOpen, kClose, kInfo, kPoll, kQueryInformation, kSetInformation };

// Counts a procedure in for its lifetime; when other threads are inside already it writes the procedure's warning,
// with the number of the others, to the debug output.
class BusyScope {
 public:
  explicit BusyScope(BusyProcedure procedure);
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

  // How many threads were inside, this one included, when it came in.
  int32_t Entered() const { return entered_; }

 private:
  int32_t entered_;
};
