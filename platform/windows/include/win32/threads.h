#pragma once
// The calling thread: its pseudo-handle (for its token) and its id (which owns windows and message queues).

#include "win32/types.h"

extern "C" {
VDQX_PLATFORM_API HANDLE GetCurrentThread();
VDQX_PLATFORM_API DWORD GetCurrentThreadId();
}
