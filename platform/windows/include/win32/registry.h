#pragma once
// The registry of the machine: keys under the predefined roots, typed values, both views of HKLM\SOFTWARE.
// Kept in SQLite in the machine's folder, so that every process of the machine sees one registry.
// Key names compare without regard to case; a key handle is closed with RegCloseKey (or owned by RegistryKey).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "win32/types.h"

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003));

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;
inline constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_WOW64_RES = 0x0300;
inline constexpr REGSAM KEY_READ = (STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY);
inline constexpr REGSAM KEY_WRITE = (STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = (STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                          KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK);

// RegCreateKeyExW options and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0000;
inline constexpr DWORD REG_OPTION_VOLATILE = 0x0001;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegGetValueW restrictions and flags.
inline constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
inline constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
inline constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
inline constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
inline constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
inline constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
inline constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
inline constexpr DWORD RRF_RT_DWORD = (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD);
inline constexpr DWORD RRF_RT_QWORD = (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD);
inline constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
inline constexpr DWORD RRF_SUBKEY_WOW6464KEY = 0x00010000;
inline constexpr DWORD RRF_SUBKEY_WOW6432KEY = 0x00020000;
inline constexpr DWORD RRF_NOEXPAND = 0x10000000;
inline constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

// Names are at most this long, in characters; values at most this many bytes.
inline constexpr DWORD kRegistryMaxKeyNameLength = 255;
inline constexpr DWORD kRegistryMaxValueNameLength = 16383;

extern "C" {
VDQX_PLATFORM_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, HKEY* result);
VDQX_PLATFORM_API LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, HKEY* result);
VDQX_PLATFORM_API LSTATUS RegOpenCurrentUser(REGSAM desired, HKEY* result);
VDQX_PLATFORM_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                          REGSAM desired, const void* security, HKEY* result, LPDWORD disposition);
VDQX_PLATFORM_API LSTATUS RegCloseKey(HKEY key);
VDQX_PLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                           LPDWORD dataBytes);
VDQX_PLATFORM_API LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                           LPDWORD dataBytes);
VDQX_PLATFORM_API LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type,
                                       PVOID data, LPDWORD dataBytes);
VDQX_PLATFORM_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                         DWORD dataBytes);
VDQX_PLATFORM_API LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                         DWORD dataBytes);
VDQX_PLATFORM_API LSTATUS RegSetKeyValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD type, LPCVOID data,
                                          DWORD dataBytes);
VDQX_PLATFORM_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
VDQX_PLATFORM_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
VDQX_PLATFORM_API LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD reserved);
VDQX_PLATFORM_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
VDQX_PLATFORM_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                                        LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWriteTime);
VDQX_PLATFORM_API LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength,
                                        LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataBytes);
VDQX_PLATFORM_API LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved,
                                           LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                           LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueBytes,
                                           LPDWORD securityDescriptorBytes, FILETIME* lastWriteTime);
// Hive files: RegSaveKeyW writes a key's tree to a new file; RegLoadKeyW hangs a file's tree under HKEY_USERS or
// HKEY_LOCAL_MACHINE by a one-part name; RegUnLoadKeyW writes it back to its file and takes it away.
VDQX_PLATFORM_API LSTATUS RegSaveKeyW(HKEY key, LPCWSTR file, const void* security);
VDQX_PLATFORM_API LSTATUS RegLoadKeyW(HKEY key, LPCWSTR subKey, LPCWSTR file);
VDQX_PLATFORM_API LSTATUS RegUnLoadKeyW(HKEY key, LPCWSTR subKey);
}

namespace win32 {

// Owns one open key and closes it once.
class RegistryKey {
 public:
  RegistryKey() = default;
  explicit RegistryKey(HKEY key) : key_(key) {}
  RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  RegistryKey& operator=(RegistryKey&& other) noexcept {
    if (this != &other) reset(std::exchange(other.key_, nullptr));
    return *this;
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() { reset(); }

  // An empty key when the key does not open; GetLastError is not set, the status is kept in status().
  static RegistryKey Open(HKEY root, const std::u16string& subKey, REGSAM desired = KEY_READ) {
    RegistryKey key;
    key.status_ = RegOpenKeyExW(root, subKey.c_str(), 0, desired, &key.key_);
    return key;
  }
  static RegistryKey Create(HKEY root, const std::u16string& subKey, REGSAM desired = KEY_ALL_ACCESS) {
    RegistryKey key;
    key.status_ = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, desired, nullptr,
                                  &key.key_, nullptr);
    return key;
  }

  HKEY get() const { return key_; }
  LSTATUS status() const { return status_; }
  explicit operator bool() const { return key_ != nullptr; }
  void reset(HKEY key = nullptr) {
    const HKEY old = std::exchange(key_, key);
    if (old) RegCloseKey(old);
  }

 private:
  HKEY key_ = nullptr;
  LSTATUS status_ = static_cast<LSTATUS>(ERROR_SUCCESS);
};

// The REG_DWORD value name of root\subKey (subKey null: of root itself): the one way policies and settings are read
// as numbers. Nothing when the key or the value is missing or the value is no 32-bit number; status, when asked
// for, then tells why: ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for what is missing, ERROR_UNSUPPORTED_TYPE for
// another type, ERROR_DATATYPE_MISMATCH for a REG_DWORD of another size, else the read's own error.
inline std::optional<DWORD> ReadRegistryDword(HKEY root, const char16_t* subKey, const char16_t* name,
                                              LSTATUS* status = nullptr) {
  DWORD value = 0;
  DWORD bytes = sizeof value;
  LSTATUS read = RegGetValueW(root, subKey, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes);
  if (read == static_cast<LSTATUS>(ERROR_MORE_DATA) ||
      (read == static_cast<LSTATUS>(ERROR_SUCCESS) && bytes != sizeof value))
    read = static_cast<LSTATUS>(ERROR_DATATYPE_MISMATCH);
  if (status) *status = read;
  if (read != static_cast<LSTATUS>(ERROR_SUCCESS)) return std::nullopt;
  return value;
}

// The REG_SZ value name of root\subKey up to its first zero; nothing when it is missing, of another type or longer
// than maxCharacters.
inline std::optional<std::u16string> ReadRegistryText(HKEY root, const char16_t* subKey, const char16_t* name,
                                                      size_t maxCharacters) {
  std::vector<char16_t> text(maxCharacters + 1, u'\0');
  DWORD bytes = static_cast<DWORD>(text.size() * sizeof(char16_t));
  if (RegGetValueW(root, subKey, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      static_cast<LSTATUS>(ERROR_SUCCESS))
    return std::nullopt;
  return std::u16string(text.data());
}

}  // namespace win32
