#include "win32/time.h"

#include <time.h>

#include <chrono>

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;         // 100 ns
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601-01-01
constexpr int64_t kSecondsPerDay = 86400;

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

void ToSystemTime(const tm& parts, int milliseconds, SYSTEMTIME* time) {
  time->wYear = static_cast<WORD>(parts.tm_year + 1900);
  time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  time->wDay = static_cast<WORD>(parts.tm_mday);
  time->wHour = static_cast<WORD>(parts.tm_hour);
  time->wMinute = static_cast<WORD>(parts.tm_min);
  time->wSecond = static_cast<WORD>(parts.tm_sec);
  time->wMilliseconds = static_cast<WORD>(milliseconds);
}

}  // namespace

extern "C" {

DWORD GetTickCount() {
  return static_cast<DWORD>(GetTickCount64());
}

ULONGLONG GetTickCount64() {
  return static_cast<ULONGLONG>(MonotonicNanoseconds() / 1000000);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  count->QuadPart = MonotonicNanoseconds();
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

void GetSystemTime(SYSTEMTIME* time) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  FileTimeToSystemTime(&now, time);
}

void GetLocalTime(SYSTEMTIME* time) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  ToSystemTime(parts, static_cast<int>(now.tv_nsec / 1000000), time);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  const uint64_t value = (static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
  if (value > static_cast<uint64_t>(INT64_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t sinceUnix = static_cast<int64_t>(value) - kFileTimeUnixEpoch;
  // Floor division, so that times before 1970 land on the right second.
  int64_t seconds = sinceUnix / kFileTimeUnitsPerSecond;
  int64_t rest = sinceUnix % kFileTimeUnitsPerSecond;
  if (rest < 0) {
    rest += kFileTimeUnitsPerSecond;
    --seconds;
  }
  const time_t whole = static_cast<time_t>(seconds);
  tm parts{};
  if (!gmtime_r(&whole, &parts)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ToSystemTime(parts, static_cast<int>(rest / 10000), systemTime);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
  if (systemTime->wMonth < 1 || systemTime->wMonth > 12 || systemTime->wDay < 1 || systemTime->wDay > 31 ||
      systemTime->wHour > 23 || systemTime->wMinute > 59 || systemTime->wSecond > 59 ||
      systemTime->wMilliseconds > 999 || systemTime->wYear < 1601) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  using namespace std::chrono;
  const year_month_day date{year{systemTime->wYear}, month{systemTime->wMonth}, day{systemTime->wDay}};
  if (!date.ok()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days = sys_days(date).time_since_epoch().count();
  const int64_t seconds =
      days * kSecondsPerDay + systemTime->wHour * 3600 + systemTime->wMinute * 60 + systemTime->wSecond;
  const auto value = static_cast<uint64_t>(kFileTimeUnixEpoch + seconds * kFileTimeUnitsPerSecond +
                                           int64_t{systemTime->wMilliseconds} * 10000);
  fileTime->dwLowDateTime = static_cast<DWORD>(value);
  fileTime->dwHighDateTime = static_cast<DWORD>(value >> 32);
  return TRUE;
}

}  // extern "C"
