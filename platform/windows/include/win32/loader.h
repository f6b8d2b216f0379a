#pragma once
// Modules. LoadLibrary of "Name.dll" opens "Name.so" (or "libName.so"): by absolute machine or Linux path, else from
// the folder of the module that calls, the application's folder, or the machine's system folder
// (C:\Windows\System32). Never from the current folder. GetProcAddress looks the name up in the module's dynamic
// symbols. A module is counted: each load is given back by one FreeLibrary.

#include <string>

#include "win32/types.h"

inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
inline constexpr DWORD LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x00000100;
inline constexpr DWORD LOAD_LIBRARY_SEARCH_APPLICATION_DIR = 0x00000200;
inline constexpr DWORD LOAD_LIBRARY_SEARCH_USER_DIRS = 0x00000400;
inline constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
inline constexpr DWORD LOAD_LIBRARY_SEARCH_DEFAULT_DIRS = 0x00001000;

inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x00000001;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;

extern "C" {
VDQX_PLATFORM_API HMODULE LoadLibraryW(LPCWSTR name);
VDQX_PLATFORM_API HMODULE LoadLibraryA(LPCSTR name);
VDQX_PLATFORM_API HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags);
VDQX_PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
VDQX_PLATFORM_API BOOL FreeLibrary(HMODULE module);
// Null gives the process's executable; otherwise a module that is already loaded, by name ("Name.dll").
VDQX_PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR name);
VDQX_PLATFORM_API HMODULE GetModuleHandleA(LPCSTR name);
VDQX_PLATFORM_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR nameOrAddress, HMODULE* module);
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
