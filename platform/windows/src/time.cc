#include "win32/time.h"

#include <time.h>

#include <chrono>

#include "win32/steady_clock.h"

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;         // 100 ns
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601-01-01

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

int64_t FileTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kFileTimeUnixEpoch + static_cast<int64_t>(now.tv_sec) * kFileTimeUnitsPerSecond + now.tv_nsec / 100;
}

}  // namespace

extern "C" {

ULONGLONG GetTickCount64() {
  return static_cast<ULONGLONG>(MonotonicNanoseconds() / 1000000);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  // The counter is the machine's steady clock, so a test that holds that clock decides what a span measures.
  count->QuadPart = win32::SteadyClockNanoseconds();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = kNanosecondsPerSecond;
  return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* time) {
  const auto now = static_cast<uint64_t>(FileTimeNow());
  time->dwLowDateTime = static_cast<DWORD>(now);
  time->dwHighDateTime = static_cast<DWORD>(now >> 32);
}

}  // extern "C"
