#pragma once
// Events, mutexes and semaphores, and the waits on every waitable object (these, threads and processes).
// A named mutex is shared by every process of the machine: it lives in the machine's folder, excludes across
// processes and is abandoned when its owner dies. Named events and semaphores are shared within the process.

#include "win32/types.h"

inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
inline constexpr DWORD SEMAPHORE_MODIFY_STATE = 0x0002;
inline constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x001F0003;

inline constexpr DWORD CREATE_EVENT_MANUAL_RESET = 0x00000001;
inline constexpr DWORD CREATE_EVENT_INITIAL_SET = 0x00000002;

struct CRITICAL_SECTION {
  void* lock;  // owned by InitializeCriticalSection, given back by DeleteCriticalSection
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

struct SRWLOCK {
  void* Ptr;
};
inline constexpr SRWLOCK SRWLOCK_INIT = {nullptr};
using PSRWLOCK = SRWLOCK*;

extern "C" {
VDQX_PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                                      LPCWSTR name);
VDQX_PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name);
VDQX_PLATFORM_API HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES security, LPCWSTR name, DWORD flags, DWORD access);
VDQX_PLATFORM_API HANDLE OpenEventW(DWORD access, BOOL inheritHandle, LPCWSTR name);
VDQX_PLATFORM_API BOOL SetEvent(HANDLE event);
VDQX_PLATFORM_API BOOL ResetEvent(HANDLE event);

VDQX_PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
VDQX_PLATFORM_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
VDQX_PLATFORM_API HANDLE OpenMutexW(DWORD access, BOOL inheritHandle, LPCWSTR name);
VDQX_PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

VDQX_PLATFORM_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES security, LONG initialCount, LONG maximumCount,
                                          LPCWSTR name);
VDQX_PLATFORM_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

VDQX_PLATFORM_API DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
VDQX_PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
VDQX_PLATFORM_API void Sleep(DWORD milliseconds);

VDQX_PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
VDQX_PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
VDQX_PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION section);
VDQX_PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
VDQX_PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION section);
VDQX_PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION section);

VDQX_PLATFORM_API void InitializeSRWLock(PSRWLOCK lock);
VDQX_PLATFORM_API void AcquireSRWLockExclusive(PSRWLOCK lock);
VDQX_PLATFORM_API void ReleaseSRWLockExclusive(PSRWLOCK lock);
VDQX_PLATFORM_API void AcquireSRWLockShared(PSRWLOCK lock);
VDQX_PLATFORM_API void ReleaseSRWLockShared(PSRWLOCK lock);
VDQX_PLATFORM_API BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock);
}
