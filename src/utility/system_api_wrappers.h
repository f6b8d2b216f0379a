#pragma once
// The seams through which the library reaches the registry, tokens and processes, and files. Each default
// implementation forwards every call unchanged to the system function of the same name; owners share a wrapper by
// shared pointer, so one wrapper is freed once however many objects use it.

#include <memory>

#include "win32/files.h"
#include "win32/handles.h"
#include "win32/process.h"
#include "win32/registry.h"
#include "win32/security.h"
#include "win32/shell.h"
#include "win32/version.h"
#include "win32/version_resources.h"

class IOvnRegistryUtilApiWrapper {
 public:
  virtual LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, HKEY* result) = 0;
  virtual LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                   LPDWORD dataBytes) = 0;
  virtual LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                               LPDWORD dataBytes) = 0;
  virtual LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                 DWORD dataBytes) = 0;
  virtual LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                 DWORD dataBytes) = 0;
  virtual LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                  REGSAM desired, const void* security, HKEY* result, LPDWORD disposition) = 0;
  virtual LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD subKeys,
                                   LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                   LPDWORD maxValueNameLength, LPDWORD maxValueBytes,
                                   LPDWORD securityDescriptorBytes) = 0;
  virtual LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                                LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWriteTime) = 0;
  virtual LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD reserved,
                                LPDWORD type, LPBYTE data, LPDWORD dataBytes) = 0;
  // A null key answers ERROR_INVALID_HANDLE without calling the system.
  virtual LSTATUS RegCloseKey(HKEY key) = 0;
  virtual LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) = 0;
  virtual ~IOvnRegistryUtilApiWrapper() = default;
};

class OvnRegistryUtilApiWrapper final : public IOvnRegistryUtilApiWrapper {
 public:
  LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, HKEY* result) override;
  LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                           LPDWORD dataBytes) override;
  LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                       LPDWORD dataBytes) override;
  LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                         DWORD dataBytes) override;
  LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                         DWORD dataBytes) override;
  LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                          const void* security, HKEY* result, LPDWORD disposition) override;
  LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD subKeys, LPDWORD maxSubKeyLength,
                           LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueBytes,
                           LPDWORD securityDescriptorBytes) override;
  LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPWSTR keyClass,
                        LPDWORD classLength, FILETIME* lastWriteTime) override;
  LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD reserved,
                        LPDWORD type, LPBYTE data, LPDWORD dataBytes) override;
  LSTATUS RegCloseKey(HKEY key) override;
  LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) override;
};

class IOvnSecurityTokenApiWrapper {
 public:
  // Only the first two sub-authorities count: the count passed on is always 2.
  virtual BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount,
                                        const DWORD* subAuthorities, PSID* sid) = 0;
  virtual BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* isMember) = 0;
  virtual BOOL ConvertStringSidToSidW(LPCWSTR text, PSID* sid) = 0;
  virtual BOOL EqualSid(PSID a, PSID b) = 0;
  virtual BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                                   DWORD length, DWORD* returnLength) = 0;
  virtual DWORD GetLastError() = 0;
  virtual BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) = 0;
  virtual BOOL GetVersionExW(LPOSVERSIONINFOW info) = 0;
  virtual HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) = 0;
  virtual BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) = 0;
  virtual HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) = 0;
  virtual BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) = 0;
  virtual BOOL Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry) = 0;
  virtual BOOL CloseHandle(HANDLE object) = 0;
  virtual BOOL CloseServiceHandle(HANDLE service) = 0;
  virtual FARPROC GetProcAddress(HMODULE module, LPCSTR name) = 0;
  virtual void GetSystemInfo(LPSYSTEM_INFO info) = 0;
  virtual ~IOvnSecurityTokenApiWrapper() = default;
};

class OvnSecurityTokenApiWrapper final : public IOvnSecurityTokenApiWrapper {
 public:
  BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount,
                                const DWORD* subAuthorities, PSID* sid) override;
  BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* isMember) override;
  BOOL ConvertStringSidToSidW(LPCWSTR text, PSID* sid) override;
  BOOL EqualSid(PSID a, PSID b) override;
  BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information, DWORD length,
                           DWORD* returnLength) override;
  DWORD GetLastError() override;
  BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) override;
  BOOL GetVersionExW(LPOSVERSIONINFOW info) override;
  HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) override;
  BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) override;
  HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) override;
  BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) override;
  BOOL Module32FirstW(HANDLE snapshot, LPMODULEENTRY32W entry) override;
  BOOL CloseHandle(HANDLE object) override;
  BOOL CloseServiceHandle(HANDLE service) override;
  FARPROC GetProcAddress(HMODULE module, LPCSTR name) override;
  void GetSystemInfo(LPSYSTEM_INFO info) override;
};

class IOvnFileApiWrapper {
 public:
  virtual BOOL PathFileExistsW(LPCWSTR path) = 0;
  virtual HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                             DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) = 0;
  virtual BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) = 0;
  virtual BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                         LPOVERLAPPED overlapped) = 0;
  virtual BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) = 0;
  virtual DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) = 0;
  virtual BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD length, LPVOID data) = 0;
  virtual DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD length) = 0;
  virtual int SHFileOperationW(LPSHFILEOPSTRUCTW operation) = 0;
  virtual BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) = 0;
  virtual ~IOvnFileApiWrapper() = default;
};

class OvnFileApiWrapper final : public IOvnFileApiWrapper {
 public:
  BOOL PathFileExistsW(LPCWSTR path) override;
  HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                     DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) override;
  BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) override;
  BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                 LPOVERLAPPED overlapped) override;
  BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) override;
  DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) override;
  BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD length, LPVOID data) override;
  DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD length) override;
  int SHFileOperationW(LPSHFILEOPSTRUCTW operation) override;
  BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) override;
};
