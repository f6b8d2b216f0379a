#pragma once
// Events, and the waits on every waitable object (events, threads and processes). Named events are shared within
// the process.

#include "win32/types.h"

inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

extern "C" {
VDQX_PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                                      LPCWSTR name);
VDQX_PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name);
VDQX_PLATFORM_API BOOL SetEvent(HANDLE event);
VDQX_PLATFORM_API BOOL ResetEvent(HANDLE event);

VDQX_PLATFORM_API DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
VDQX_PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
VDQX_PLATFORM_API void Sleep(DWORD milliseconds);
}
