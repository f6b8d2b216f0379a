#pragma once
// Clocks: milliseconds since boot, the high-resolution counter (nanoseconds, monotonic), and the wall clock.

#include "win32/types.h"

extern "C" {
VDQX_PLATFORM_API DWORD GetTickCount();
VDQX_PLATFORM_API ULONGLONG GetTickCount64();
VDQX_PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
VDQX_PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
VDQX_PLATFORM_API void GetSystemTimeAsFileTime(FILETIME* time);
VDQX_PLATFORM_API void GetSystemTime(SYSTEMTIME* time);
VDQX_PLATFORM_API void GetLocalTime(SYSTEMTIME* time);
VDQX_PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
VDQX_PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
}
