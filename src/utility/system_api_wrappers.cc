#include "utility/system_api_wrappers.h"

#include "win32/loader.h"
#include "win32/services.h"

namespace {
constexpr BYTE kSidSubAuthoritiesPassed = 2;
}

LSTATUS OvnRegistryUtilApiWrapper::RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired,
                                                 HKEY* result) {
  return ::RegOpenKeyExW(key, subKey, options, desired, result);
}
LSTATUS OvnRegistryUtilApiWrapper::RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                                    LPBYTE data, LPDWORD dataBytes) {
  return ::RegQueryValueExW(key, valueName, reserved, type, data, dataBytes);
}
LSTATUS OvnRegistryUtilApiWrapper::RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type,
                                                PVOID data, LPDWORD dataBytes) {
  return ::RegGetValueW(key, subKey, valueName, flags, type, data, dataBytes);
}
LSTATUS OvnRegistryUtilApiWrapper::RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                                                  const BYTE* data, DWORD dataBytes) {
  return ::RegSetValueExA(key, valueName, reserved, type, data, dataBytes);
}
LSTATUS OvnRegistryUtilApiWrapper::RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                                                  const BYTE* data, DWORD dataBytes) {
  return ::RegSetValueExW(key, valueName, reserved, type, data, dataBytes);
}
LSTATUS OvnRegistryUtilApiWrapper::RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                                                   DWORD options, REGSAM desired, const void* security, HKEY* result,
                                                   LPDWORD disposition) {
  return ::RegCreateKeyExW(key, subKey, reserved, keyClass, options, desired, security, result, disposition);
}
LSTATUS OvnRegistryUtilApiWrapper::RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD subKeys,
                                                    LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                                    LPDWORD maxValueNameLength, LPDWORD maxValueBytes,
                                                    LPDWORD securityDescriptorBytes) {
  return ::RegQueryInfoKeyW(key, keyClass, classLength, nullptr, subKeys, maxSubKeyLength, maxClassLength, values,
                            maxValueNameLength, maxValueBytes, securityDescriptorBytes, nullptr);
}
LSTATUS OvnRegistryUtilApiWrapper::RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                                                 LPDWORD reserved, LPWSTR keyClass, LPDWORD classLength,
                                                 FILETIME* lastWriteTime) {
  return ::RegEnumKeyExW(key, index, name, nameLength, reserved, keyClass, classLength, lastWriteTime);
}
LSTATUS OvnRegistryUtilApiWrapper::RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength,
                                                 LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
  return ::RegEnumValueW(key, index, valueName, valueNameLength, reserved, type, data, dataBytes);
}
LSTATUS OvnRegistryUtilApiWrapper::RegCloseKey(HKEY key) {
  if (!key) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  return ::RegCloseKey(key);
}
LSTATUS OvnRegistryUtilApiWrapper::RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return ::RegDeleteValueW(key, valueName);
}

BOOL OvnSecurityTokenApiWrapper::AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE,
                                                          const DWORD* subAuthorities, PSID* sid) {
  return ::AllocateAndInitializeSid(authority, kSidSubAuthoritiesPassed, subAuthorities[0], subAuthorities[1], 0, 0, 0,
                                    0, 0, 0, sid);
}
BOOL OvnSecurityTokenApiWrapper::CheckTokenMembership(HANDLE token, PSID sid, BOOL* isMember) {
  return ::CheckTokenMembership(token, sid, isMember);
}
BOOL OvnSecurityTokenApiWrapper::ConvertStringSidToSidW(LPCWSTR text, PSID* sid) {
  return ::ConvertStringSidToSidW(text, sid);
}
BOOL OvnSecurityTokenApiWrapper::EqualSid(PSID a, PSID b) {
  return ::EqualSid(a, b);
}
BOOL OvnSecurityTokenApiWrapper::GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass,
                                                     LPVOID information, DWORD length, DWORD* returnLength) {
  return ::GetTokenInformation(token, informationClass, information, length, returnLength);
}
DWORD OvnSecurityTokenApiWrapper::GetLastError() {
  return ::GetLastError();
}
BOOL OvnSecurityTokenApiWrapper::OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) {
  return ::OpenProcessToken(process, desiredAccess, token);
}
BOOL OvnSecurityTokenApiWrapper::GetVersionExW(LPOSVERSIONINFOW info) {
  return ::GetVersionExW(info);
}
HANDLE OvnSecurityTokenApiWrapper::CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
  return ::CreateToolhelp32Snapshot(flags, processId);
}
BOOL OvnSecurityTokenApiWrapper::Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return ::Process32FirstW(snapshot, entry);
}
HANDLE OvnSecurityTokenApiWrapper::OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) {
  return ::OpenProcess(desiredAccess, inheritHandle, processId);
}
BOOL OvnSecurityTokenApiWrapper::Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return ::Process32NextW(snapshot, entry);
}
BOOL OvnSecurityTokenApiWrapper::Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry) {
  return ::Module32FirstW(snapshot, entry);
}
BOOL OvnSecurityTokenApiWrapper::CloseHandle(HANDLE object) {
  return ::CloseHandle(object);
}
BOOL OvnSecurityTokenApiWrapper::CloseServiceHandle(HANDLE service) {
  return ::CloseServiceHandle(service);
}
FARPROC OvnSecurityTokenApiWrapper::GetProcAddress(HMODULE module, LPCSTR name) {
  return ::GetProcAddress(module, name);
}
void OvnSecurityTokenApiWrapper::GetSystemInfo(LPSYSTEM_INFO info) {
  ::GetSystemInfo(info);
}

BOOL OvnFileApiWrapper::PathFileExistsW(LPCWSTR path) {
  return ::PathFileExistsW(path);
}
HANDLE OvnFileApiWrapper::CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode,
                                      LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                                      DWORD flagsAndAttributes, HANDLE templateFile) {
  return ::CreateFileW(path, desiredAccess, shareMode, security, creationDisposition, flagsAndAttributes, templateFile);
}
BOOL OvnFileApiWrapper::ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                                 LPOVERLAPPED overlapped) {
  return ::ReadFile(file, buffer, bytesToRead, bytesRead, overlapped);
}
BOOL OvnFileApiWrapper::WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                                  LPOVERLAPPED overlapped) {
  return ::WriteFile(file, buffer, bytesToWrite, bytesWritten, overlapped);
}
BOOL OvnFileApiWrapper::GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  return ::GetFileSizeEx(file, size);
}
DWORD OvnFileApiWrapper::GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
  return ::GetFileVersionInfoSizeW(path, handle);
}
BOOL OvnFileApiWrapper::GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD length, LPVOID data) {
  return ::GetFileVersionInfoW(path, handle, length, data);
}
DWORD OvnFileApiWrapper::GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD length) {
  return ::GetModuleFileNameW(module, buffer, length);
}
int OvnFileApiWrapper::SHFileOperationW(LPSHFILEOPSTRUCTW operation) {
  return ::SHFileOperationW(operation);
}
BOOL OvnFileApiWrapper::VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) {
  return ::VerQueryValueW(block, subBlock, buffer, length);
}
