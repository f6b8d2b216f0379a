/*
 * Keeps the process-wide count of threads inside the driver and the closing flag. A BusyScope at
 * the top of a procedure raises the count, remembers the value it reached and lowers it again on
 * leaving.
 */
#include "busy_count.h"

#include "trace/trace.h"

namespace {
constexpr unsigned kDebugLineBytes = 200;

// Each warning needs exactly one %d, because the constructor passes a single number and switches
// off the compiler's check of the format.
const char* Warning(BusyProcedure procedure) {
  switch (procedure) {
    case BusyProcedure::kDispatch:
      return "VDQX: QxDispatchCmd: WARNING! %d thread(s) already processing IN this driver!";
    case BusyProcedure::kOpen:
      return "VDQX: DriverOpen: WARNING! %d thread(s) already processing IN this driver!";
    case BusyProcedure::kClose:
      return "VDQX: DriverClose: WARNING! %d thread(s) already processing IN this driver!";
    case BusyProcedure::kInfo:
      return "VDQX: DriverInfo: WARNING! %d thread(s) already processing IN this driver!";
    case BusyProcedure::kPoll:
      return "VDQX: DriverPoll: WARNING! %d thread(s) already processing IN this driver!";
    case BusyProcedure::kQueryInformation:
      return "VDQX: DriveQueryInformation: WARNING! %d thread(s) already processing IN this driver!";
    case BusyProcedure::kSetInformation:
      return "VDQX: DriverSetInformation: WARNING! %d thread(s) already processing IN this driver!";
  }
  return "";
}
}  // namespace

std::atomic<int32_t>& DriverBusyCount() {
  static std::atomic<int32_t> count{0};
  return count;
}

std::atomic<uint32_t>& DriverClosing() {
  static std::atomic<uint32_t> closing{0};
  return closing;
}

// The old value and the increment come from one atomic step, so two threads that enter together
// get different numbers. With two threads inside, entered_ becomes 3 and the warning reports 2.
BusyScope::BusyScope(BusyProcedure procedure) : entered_(DriverBusyCount().fetch_add(1) + 1) {
  if (entered_ > 1) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    trace::DebugOutput(kDebugLineBytes, Warning(procedure), entered_ - 1);
#pragma GCC diagnostic pop
  }
}

// Runs on early returns too; a count left raised would make DriverClose give up as busy.
BusyScope::~BusyScope() {
  DriverBusyCount().fetch_sub(1);
}
