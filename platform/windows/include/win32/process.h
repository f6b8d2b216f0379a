/*
 * Declares the Win32 calls and records for finding processes, opening them and asking about the
 * processor, user and environment. A caller walks a snapshot from CreateToolhelp32Snapshot with
 * Process32FirstW and then Process32NextW, and passes the th32ProcessID of an entry to
 * OpenProcess. The handle that comes back serves calls such as QueryFullProcessImageNameW.
 */
#pragma once
// Processes of the machine (the Linux processes of this user): ids, handles that wait for the end of a process
// (a pidfd) and give its exit code, snapshots, image paths, and the processor facts.

#include "win32/types.h"

inline constexpr DWORD PROCESS_VM_READ = 0x0010;
inline constexpr DWORD PROCESS_DUP_HANDLE = 0x0040;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;
inline constexpr DWORD PROCESS_NAME_NATIVE = 0x00000001;

// Separate bits, so one snapshot can ask for several kinds: processes and modules together are
// 0x0000000A.
inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
inline constexpr DWORD TH32CS_SNAPTHREAD = 0x00000004;
inline constexpr DWORD TH32CS_SNAPMODULE = 0x00000008;

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
// Zero already means INTEL, so a zeroed SYSTEM_INFO reads as x86 and not as unknown.
inline constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct PROCESSENTRY32W {
  // By the Win32 contract the caller sets this to sizeof(PROCESSENTRY32W) before Process32FirstW.
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];
};
using LPPROCESSENTRY32W = PROCESSENTRY32W*;

inline constexpr size_t MAX_MODULE_NAME32 = 255;
struct MODULEENTRY32W {
  DWORD dwSize;
  DWORD th32ModuleID;
  DWORD th32ProcessID;
  DWORD GlblcntUsage;
  DWORD ProccntUsage;
  BYTE* modBaseAddr;
  DWORD modBaseSize;
  HMODULE hModule;
  // 255 characters and the terminating null, 256 in all.
  WCHAR szModule[MAX_MODULE_NAME32 + 1];
  WCHAR szExePath[MAX_PATH];
};
using LPMODULEENTRY32W = MODULEENTRY32W*;

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

extern "C" {
VDQX_PLATFORM_API HANDLE GetCurrentProcess();
VDQX_PLATFORM_API DWORD GetCurrentProcessId();
VDQX_PLATFORM_API DWORD GetProcessId(HANDLE process);
VDQX_PLATFORM_API HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
VDQX_PLATFORM_API BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId);
// On entry length holds the buffer's capacity in characters; on success it holds the characters
// written, without the null.
VDQX_PLATFORM_API BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR name, PDWORD length);
// Win32 reports failure here as INVALID_HANDLE_VALUE but from OpenProcess as null;
// win32::UniqueHandle tests false for both.
VDQX_PLATFORM_API HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
VDQX_PLATFORM_API BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
VDQX_PLATFORM_API BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);
VDQX_PLATFORM_API BOOL Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry);
VDQX_PLATFORM_API void GetSystemInfo(LPSYSTEM_INFO info);
VDQX_PLATFORM_API void GetNativeSystemInfo(LPSYSTEM_INFO info);
VDQX_PLATFORM_API BOOL IsWow64Process(HANDLE process, BOOL* wow64);
// Unlike QueryFullProcessImageNameW, the length given back counts the null: "anna" gives 5.
VDQX_PLATFORM_API BOOL GetUserNameW(LPWSTR buffer, LPDWORD length);
// The machine's variables (SystemRoot, ProgramFiles, USERPROFILE, TEMP...), then those of the Linux process.
VDQX_PLATFORM_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD length);
}
