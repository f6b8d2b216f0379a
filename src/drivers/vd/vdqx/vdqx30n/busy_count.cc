#include "busy_count.h"

#include "trace/trace.h"

namespace {
constexpr unsigned kDebugLineBytes = 200;
}

std::atomic<int32_t>& DriverBusyCount() {
  static std::atomic<int32_t> count{0};
  return count;
}

std::atomic<uint32_t>& DriverClosing() {
  static std::atomic<uint32_t> closing{0};
  return closing;
}

BusyScope::BusyScope(const char* procedure) : entered_(DriverBusyCount().fetch_add(1) + 1) {
  if (entered_ > 1)
    trace::DebugOutput(kDebugLineBytes, "VDQX: %s: WARNING! %d thread(s) already processing IN this driver!", procedure,
                       entered_ - 1);
}

BusyScope::~BusyScope() {
  DriverBusyCount().fetch_sub(1);
}
