#pragma once
// Modules. LoadLibrary of "Name.dll" opens "Name.so" (or "libName.so"): by absolute machine or Linux path, else from
// the folder of the module that calls, the application's folder, or the machine's system folder
// (C:\Windows\System32). Never from the current folder. GetProcAddress looks the name up in the module's dynamic
// symbols. A module is counted: each load is given back by one FreeLibrary.

#include <string>

#include "win32/types.h"

extern "C" {
VDQX_PLATFORM_API HMODULE LoadLibraryA(LPCSTR name);
VDQX_PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
VDQX_PLATFORM_API BOOL FreeLibrary(HMODULE module);
// Null gives the process's executable; otherwise a module that is already loaded, by name ("Name.dll").
VDQX_PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR name);
VDQX_PLATFORM_API HMODULE GetModuleHandleA(LPCSTR name);
// The module's path on the machine (C:\...). Null gives the executable. Answers the length without terminator; a
// buffer too small is filled truncated, ERROR_INSUFFICIENT_BUFFER, and the answer is the buffer length.
VDQX_PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD length);
VDQX_PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD length);
}

namespace win32 {

// Where a Linux folder appears on the drive. The folder of the executable is the application folder
// C:\Program Files\Orvane\YRA Client; further folders can be mapped (the build's lib folder, for example).
VDQX_PLATFORM_API bool MapFolderIntoDrive(const std::string& hostFolder, const std::u16string& machineFolder);

}  // namespace win32
