#pragma once
// Clocks: milliseconds since boot (GetTickCount64), the high-resolution counter (nanoseconds of the steady clock of
// win32/steady_clock.h, so a test that holds that clock holds it too), and the wall
// clock.

#include "win32/types.h"

extern "C" {
VDQX_PLATFORM_API ULONGLONG GetTickCount64();
VDQX_PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
VDQX_PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
VDQX_PLATFORM_API void GetSystemTimeAsFileTime(FILETIME* time);
}
