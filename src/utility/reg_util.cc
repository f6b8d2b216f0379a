#include "utility/reg_util.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "utility/env_checker.h"
#include "utility/oha_helper.h"
#include "utility/registry_value.h"
#include "utility/scoped_impersonation.h"
#include "utility/wrapped_handles.h"

namespace OrvaneUtility {

namespace {

constexpr size_t kStringValueBytes = 1040;
constexpr REGSAM kReadWrite = 0x2001F;
constexpr REGSAM kPackageViewRead = KEY_READ | KEY_WOW64_32KEY;
constexpr LSTATUS kSuccess = static_cast<LSTATUS>(ERROR_SUCCESS);
constexpr LSTATUS kNotFound = static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);

// The current user's hive while the thread acts as the token's user. Empty when either step failed; then nothing
// is read or written, so an operation never falls back to the process's own hive.
class UserHive {
 public:
  UserHive(HANDLE token, REGSAM access) : asUser_(token) {
    if (asUser_) {
      HKEY hive = nullptr;
      if (RegOpenCurrentUser(access, &hive) == kSuccess) hive_.reset(hive);
    }
  }
  explicit operator bool() const { return static_cast<bool>(hive_); }
  HKEY get() const { return hive_.get(); }

 private:
  // The hive closes before the impersonation ends.
  ScopedImpersonation asUser_;
  win32::RegistryKey hive_;
};

bool AbsentOrDone(LSTATUS status) {
  return status == kSuccess || status == kNotFound;
}

}  // namespace

RegUtil::RegUtil() : wrapper_(std::make_shared<OvnRegistryUtilApiWrapper>()) {}

RegUtil::RegUtil(std::shared_ptr<IOvnRegistryUtilApiWrapper> wrapper) : wrapper_(std::move(wrapper)) {
  if (!wrapper_) throw std::invalid_argument("Unable to properly construct RegUtil object");
}

RegUtil::RegUtil(const RegUtil& other) : IRegUtil(), wrapper_(other.wrapper_) {}

DWORD RegUtil::ReadString(HKEY root, const std::u16string& subKey, const std::u16string& valueName, std::u16string& out,
                          const std::u16string& defaultValue, REGSAM access, DWORD) {
  out = defaultValue;
  const RegistryValue value = QueryRegistryValue(*wrapper_, root, subKey, valueName, access, kStringValueBytes);
  if (value.ok() && !value.data.empty()) out = value.Text();
  return static_cast<DWORD>(value.status);
}

DWORD RegUtil::ReadStringMachineThenUser(const std::u16string& subKey, const std::u16string& valueName,
                                         std::u16string& out, const std::u16string& defaultValue, REGSAM access) {
  const DWORD status = ReadString(HKEY_LOCAL_MACHINE, subKey, valueName, out, defaultValue, access, REG_SZ);
  if (status == ERROR_SUCCESS) return status;
  return ReadString(HKEY_CURRENT_USER, subKey, valueName, out, defaultValue, access, REG_SZ);
}

DWORD RegUtil::ReadBoolMachineThenUser(const std::u16string& subKey, const std::u16string& valueName, bool& out,
                                       bool defaultValue) {
  const DWORD status = ReadBool(HKEY_LOCAL_MACHINE, subKey, valueName, out, defaultValue);
  if (status == ERROR_SUCCESS) return status;
  return ReadBool(HKEY_CURRENT_USER, subKey, valueName, out, defaultValue);
}

DWORD RegUtil::ReadDword(HKEY root, const std::u16string& subKey, const std::u16string& valueName, DWORD& out,
                         DWORD defaultValue, REGSAM access) {
  out = defaultValue;
  const RegistryValue value = QueryRegistryValue(*wrapper_, root, subKey, valueName, access, sizeof(DWORD));
  if (value.ok() && value.data.size() == sizeof(DWORD))
    std::copy_n(value.data.data(), sizeof out, reinterpret_cast<BYTE*>(&out));
  return static_cast<DWORD>(value.status);
}

DWORD RegUtil::ReadDwordAsBool(HKEY root, const std::u16string& subKey, const std::u16string& valueName, bool& out,
                               bool defaultValue, REGSAM access) {
  out = defaultValue;
  DWORD number = 0;
  const DWORD status = ReadDword(root, subKey, valueName, number, defaultValue ? 1 : 0, access);
  if (status == ERROR_SUCCESS) out = number != 0;
  return status;
}

DWORD RegUtil::ReadBool(HKEY root, const std::u16string& subKey, const std::u16string& valueName, bool& out,
                        bool defaultValue) {
  out = defaultValue;
  std::u16string text;
  const DWORD status = ReadString(root, subKey, valueName, text, u"", KEY_READ, REG_SZ);
  if (status != ERROR_SUCCESS || text.empty()) return status;
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
  if (text == u"true") out = true;
  if (text == u"false") out = false;
  return status;
}

DWORD RegUtil::CreateKeyAndSetValue(HKEY root, const std::u16string& subKey, const std::u16string& valueName,
                                    const void* data, DWORD type, DWORD size) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (wrapper_->RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &key, &disposition) != kSuccess)
    return kRegUtilFailure;
  const WrappedKey owned(*wrapper_, key);
  const LSTATUS set = wrapper_->RegSetValueExW(key, valueName.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  return set == kSuccess ? disposition : kRegUtilFailure;
}

DWORD RegUtil::CreateKeyAndSetValueEx(HKEY root, const std::u16string& subKey, const std::u16string& valueName,
                                      const void* data, DWORD type, DWORD size, DWORD& disposition, DWORD,
                                      REGSAM extraAccess) {
  disposition = kRegUtilFailure;
  HKEY key = nullptr;
  DWORD created = 0;
  const LSTATUS opened = wrapper_->RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                   KEY_ALL_ACCESS | extraAccess, nullptr, &key, &created);
  if (opened != kSuccess) return static_cast<DWORD>(opened);
  const WrappedKey owned(*wrapper_, key);
  const LSTATUS set = wrapper_->RegSetValueExW(key, valueName.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  if (set == kSuccess) disposition = created;
  return static_cast<DWORD>(set);
}

DWORD RegUtil::ReadStringByPackageView(std::u16string& out, const std::u16string& subKey,
                                       const std::u16string& valueName, bool machine) {
  DWORD access = kPackageViewRead;
  OHAHelper().AdjustRegistryViewForPackage(&access);
  std::u16string text;
  const DWORD status =
      ReadString(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, subKey, valueName, text, u"", access, REG_SZ);
  out = status == ERROR_SUCCESS ? text : u"";
  return status;
}

std::u16string RegUtil::PackGuid(const std::u16string& guid) {
  static constexpr size_t kGuidTextLength = 36;
  static constexpr size_t kGroups[] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
  if (guid.size() < kGuidTextLength) return {};
  try {
    std::u16string digits = guid;
    if (!digits.empty() && digits.front() == u'{') digits.erase(0, 1);
    if (!digits.empty() && digits.back() == u'}') digits.pop_back();
    std::erase(digits, u'-');
    std::u16string packed;
    size_t position = 0;
    for (const size_t length : kGroups) {
      if (position + length > digits.size()) return {};
      std::u16string group = digits.substr(position, length);
      std::reverse(group.begin(), group.end());
      packed += group;
      position += length;
    }
    return packed;
  } catch (const std::exception&) {
    return {};
  }
}

HANDLE RegUtil::GetCachedExplorerToken() {
  if (!cachedToken_) cachedToken_.reset(EnvChecker().GetExplorerToken());
  return cachedToken_.get();
}

DWORD RegUtil::ReadUserBool(const std::u16string& subKey, const std::u16string& valueName, bool& out, bool defaultValue,
                            HANDLE token) {
  out = defaultValue;
  const UserHive hive(token ? token : GetCachedExplorerToken(), KEY_READ);
  if (!hive) return kUserHiveUnavailable;
  return ReadBool(hive.get(), subKey, valueName, out, defaultValue);
}

DWORD RegUtil::ReadUserValue(const std::u16string& subKey, DWORD* type, const std::u16string& valueName, void* data,
                             DWORD* size, HANDLE token) {
  const UserHive hive(token ? token : GetCachedExplorerToken(), KEY_QUERY_VALUE);
  if (!hive) return kUserHiveUnavailable;
  const auto key = win32::RegistryKey::Open(hive.get(), subKey, KEY_READ);
  if (!key) return static_cast<DWORD>(key.status());
  return static_cast<DWORD>(
      RegQueryValueExW(key.get(), valueName.c_str(), nullptr, type, static_cast<LPBYTE>(data), size));
}

DWORD RegUtil::SetUserValue(const std::u16string& subKey, const std::u16string& valueName, DWORD type, const void* data,
                            DWORD size, HANDLE token) {
  const UserHive hive(token ? token : GetCachedExplorerToken(), KEY_SET_VALUE);
  if (!hive) return kUserHiveUnavailable;
  const auto key = win32::RegistryKey::Open(hive.get(), subKey, kReadWrite);
  if (!key) return static_cast<DWORD>(key.status());
  return static_cast<DWORD>(
      RegSetValueExW(key.get(), valueName.c_str(), 0, type, static_cast<const BYTE*>(data), size));
}

DWORD RegUtil::CreateUserKey(const std::u16string& subKey, DWORD& created, HANDLE token) {
  const UserHive hive(token ? token : GetCachedExplorerToken(), KEY_CREATE_SUB_KEY);
  if (!hive) return kUserHiveUnavailable;
  if (win32::RegistryKey::Open(hive.get(), subKey, KEY_WRITE)) {
    created = 0;
    return ERROR_SUCCESS;
  }
  const auto key = win32::RegistryKey::Create(hive.get(), subKey, KEY_WRITE);
  if (key) created = 1;
  return static_cast<DWORD>(key.status());
}

bool RegUtil::DeleteUserKey(const std::u16string& subKey, const std::u16string& childName, HANDLE token) {
  const UserHive hive(token ? token : GetCachedExplorerToken(), KEY_CREATE_SUB_KEY);
  if (!hive) return false;
  const auto key = win32::RegistryKey::Open(hive.get(), subKey, kReadWrite);
  if (!key) return key.status() == kNotFound;
  return AbsentOrDone(RegDeleteKeyExW(key.get(), childName.c_str(), KEY_WRITE, 0));
}

bool RegUtil::DeleteUserValue(const std::u16string& subKey, const std::u16string& valueName, HANDLE token) {
  const UserHive hive(token ? token : GetCachedExplorerToken(), KEY_CREATE_SUB_KEY);
  if (!hive) return false;
  const auto key = win32::RegistryKey::Open(hive.get(), subKey, kReadWrite);
  if (!key) return key.status() == kNotFound;
  return AbsentOrDone(RegDeleteValueW(key.get(), valueName.c_str()));
}

bool RegUtil::DeleteUserKeyTree(const std::u16string& subKey, HANDLE token) {
  const UserHive hive(token ? token : GetCachedExplorerToken(), KEY_CREATE_SUB_KEY);
  if (!hive) return false;
  const auto key = win32::RegistryKey::Open(hive.get(), subKey, kReadWrite);
  if (!key) return key.status() == kNotFound;
  return AbsentOrDone(RegDeleteTreeW(key.get(), nullptr));
}

bool RegUtil::DeleteKeyTree(HKEY root, const std::u16string& subKey) {
  const auto key = win32::RegistryKey::Open(root, subKey, kReadWrite);
  if (!key) return false;
  return RegDeleteTreeW(key.get(), nullptr) == kSuccess;
}

std::list<std::u16string> RegUtil::EnumerateValueNames(std::list<std::u16string>& out, HKEY root,
                                                       const std::u16string& subKey, bool userHive, REGSAM access,
                                                       HANDLE token) {
  out.clear();
  win32::RegistryKey key;
  if (!userHive || root == HKEY_LOCAL_MACHINE) {
    key = win32::RegistryKey::Open(root, subKey, access);
  } else {
    const UserHive hive(token ? token : GetCachedExplorerToken(), access);
    if (!hive) return out;
    key = win32::RegistryKey::Open(hive.get(), subKey, access);
  }
  if (!key) return out;
  DWORD count = 0;
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest, nullptr,
                       nullptr, nullptr) != kSuccess)
    return out;
  try {
    std::vector<char16_t> name(longest + 1);
    for (DWORD index = 0; index < count; ++index) {
      DWORD length = static_cast<DWORD>(name.size());
      if (RegEnumValueW(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) == kSuccess)
        out.emplace_back(name.data(), length);
    }
  } catch (const std::exception&) {
  }
  return out;
}

bool RegUtil::KeyExists(HKEY root, const std::u16string& subKey, REGSAM access) {
  return static_cast<bool>(win32::RegistryKey::Open(root, subKey, access));
}

}  // namespace OrvaneUtility
