#pragma once
// The shell's path helpers and file operations on the machine's drive.

#include "win32/types.h"

inline constexpr UINT FO_MOVE = 1;
inline constexpr UINT FO_COPY = 2;
inline constexpr UINT FO_DELETE = 3;
inline constexpr UINT FO_RENAME = 4;
inline constexpr WORD FOF_SILENT = 0x0004;
inline constexpr WORD FOF_NOCONFIRMATION = 0x0010;
inline constexpr WORD FOF_ALLOWUNDO = 0x0040;
inline constexpr WORD FOF_NOERRORUI = 0x0400;

using PUINT = UINT*;
using FILEOP_FLAGS = WORD;

struct SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  LPCWSTR pFrom;  // paths, each terminated, ending in an empty one
  LPCWSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCWSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTW = SHFILEOPSTRUCTW*;

extern "C" {
VDQX_PLATFORM_API BOOL PathFileExistsW(LPCWSTR path);
VDQX_PLATFORM_API BOOL PathFileExistsA(LPCSTR path);
// The file name after the last separator (the whole text when there is none).
VDQX_PLATFORM_API LPWSTR PathFindFileNameW(LPCWSTR path);
// The extension's dot of the file name, or the terminator when the name has none.
VDQX_PLATFORM_API LPWSTR PathFindExtensionW(LPCWSTR path);
// Deletes (FO_DELETE) files and whole folders; with FOF_ALLOWUNDO they go to the machine's recycle bin,
// C:\$Recycle.Bin. Answers 0 on success.
VDQX_PLATFORM_API int SHFileOperationW(LPSHFILEOPSTRUCTW operation);
// The path with every element in its long form (the drive has no short names, so existing paths stay as they are);
// 0 when the path does not exist.
VDQX_PLATFORM_API DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD length);
VDQX_PLATFORM_API DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD length);
}
