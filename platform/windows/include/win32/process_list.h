#pragma once
// The identifiers of the machine's processes and the executable of each, as the process-status helpers give them.

#include "win32/types.h"

extern "C" {
// Fills at most size bytes of identifiers; returned is the bytes written.
VDQX_PLATFORM_API BOOL EnumProcesses(DWORD* processIds, DWORD size, DWORD* returned);
// The main executable's machine path (module null) of an opened process.
VDQX_PLATFORM_API DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR name, DWORD length);
}
