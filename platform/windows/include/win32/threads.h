#pragma once
// Threads. A thread handle is waitable (signalled when the thread ends) and gives its exit code.

#include "win32/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD THREAD_ALL_ACCESS = 0x001FFFFF;

extern "C" {
VDQX_PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                      LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
VDQX_PLATFORM_API DWORD ResumeThread(HANDLE thread);
VDQX_PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
VDQX_PLATFORM_API HANDLE GetCurrentThread();
VDQX_PLATFORM_API DWORD GetCurrentThreadId();
VDQX_PLATFORM_API DWORD GetThreadId(HANDLE thread);
VDQX_PLATFORM_API HRESULT SetThreadDescription(HANDLE thread, LPCWSTR description);
}
