#pragma once
// The machine's special folders. Per-user folders belong to the user that the calling thread acts as.
//   CSIDL_PROGRAM_FILES   C:\Program Files
//   CSIDL_COMMON_APPDATA  C:\ProgramData
//   CSIDL_LOCAL_APPDATA   C:\Users\NAME\AppData\Local
//   CSIDL_APPDATA         C:\Users\NAME\AppData\Roaming

#include "win32/types.h"

inline constexpr int CSIDL_APPDATA = 0x1A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x1C;
inline constexpr int CSIDL_COMMON_APPDATA = 0x23;
inline constexpr int CSIDL_PROGRAM_FILES = 0x26;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

extern "C" {
// Writes at most MAX_PATH characters, terminated. E_INVALIDARG for an unknown folder.
VDQX_PLATFORM_API HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
}
