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
inline constexpr DWORD KF_FLAG_CREATE = 0x00008000;

// {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}
inline constexpr GUID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
// {62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}
inline constexpr GUID FOLDERID_ProgramData = {
    0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
// {905E63B6-C1BF-494E-B29C-65B732D3D21A}
inline constexpr GUID FOLDERID_ProgramFiles = {
    0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}};
// {3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}
inline constexpr GUID FOLDERID_RoamingAppData = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};

extern "C" {
// Writes at most MAX_PATH characters, terminated. E_INVALIDARG for an unknown folder.
VDQX_PLATFORM_API HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
// The path is allocated for the caller, who frees it with CoTaskMemFree.
VDQX_PLATFORM_API HRESULT SHGetKnownFolderPath(REFGUID folder, DWORD flags, HANDLE token, LPWSTR* path);
VDQX_PLATFORM_API void CoTaskMemFree(LPVOID memory);
}
