#pragma once
// Files on the machine's drive. A path such as C:\Users\a\b.txt names $VDQX_MACHINE/drive/c/Users/a/b.txt; forward
// and back slashes are both separators, a \\?\ prefix is accepted, and ".." can never leave the drive. A path that is
// not of this form (no drive letter) is relative to the process's current folder on the drive, C:\ at first.
// File handles are owned by the handle table (CloseHandle).

#include <string>

#include "win32/types.h"

// Desired access.
inline constexpr DWORD FILE_READ_DATA = 0x0001;
inline constexpr DWORD FILE_WRITE_DATA = 0x0002;
inline constexpr DWORD FILE_APPEND_DATA = 0x0004;
inline constexpr DWORD FILE_GENERIC_READ = 0x00120089;
inline constexpr DWORD FILE_GENERIC_WRITE = 0x00120116;
inline constexpr DWORD FILE_ALL_ACCESS = 0x001F01FF;

// Share modes.
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

// Creation dispositions.
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes and flags.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
inline constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000C;  // dwReserved0 of a link found by FindFirstFileW
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

// MoveFileExW flags.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

extern "C" {
VDQX_PLATFORM_API HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                                     DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
VDQX_PLATFORM_API HANDLE CreateFileA(LPCSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                                     DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
VDQX_PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                                LPOVERLAPPED overlapped);
VDQX_PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                                 LPOVERLAPPED overlapped);
VDQX_PLATFORM_API BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
VDQX_PLATFORM_API BOOL DeleteFileW(LPCWSTR path);
VDQX_PLATFORM_API BOOL MoveFileExW(LPCWSTR existing, LPCWSTR replacement, DWORD flags);
VDQX_PLATFORM_API BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
VDQX_PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR path);
VDQX_PLATFORM_API DWORD GetFileAttributesW(LPCWSTR path);
VDQX_PLATFORM_API BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information);
VDQX_PLATFORM_API HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found);
VDQX_PLATFORM_API BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW found);
VDQX_PLATFORM_API BOOL FindClose(HANDLE find);
// Both answer the length written without the terminator, or the buffer length needed (with it) when too small.
VDQX_PLATFORM_API DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
}

namespace win32 {

// The Linux path of a machine path (C:\... or relative to the current folder), or empty with GetLastError set when
// the path is malformed or would leave the drive. For stand-ins that must hand a path to a Linux library.
VDQX_PLATFORM_API std::string HostPath(const char16_t* path);

// The machine path (C:\...) of a Linux path, when it is on the drive or in a folder mapped into it; empty otherwise.
VDQX_PLATFORM_API std::u16string MachinePath(const std::string& hostPath);

}  // namespace win32
