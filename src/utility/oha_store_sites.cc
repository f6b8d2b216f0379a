#include <algorithm>
#include <exception>

#include "utility/caller_name.h"
#include "utility/oha_helper.h"
#include "utility/scoped_impersonation.h"
#include "utility/store_sites_key.h"

namespace {

constexpr DWORD kNameLength = MAX_PATH;
constexpr DWORD kValueBytes = MAX_PATH * sizeof(char16_t);

bool EqualsIgnoringCase(const std::u16string& a, const char16_t* b) {
  const std::u16string_view other(b);
  if (a.size() != other.size()) return false;
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(other[i])) return false;
  return true;
}

}  // namespace

namespace OrvaneUtility {

std::vector<std::u16string> EnumerateSiteNames(HKEY sites) {
  std::vector<std::u16string> names;
  DWORD count = 0;
  if (RegQueryInfoKeyW(sites, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS)
    return names;
  for (DWORD index = 0; index < count; ++index) {
    char16_t name[kNameLength] = {};
    DWORD length = kNameLength;
    if (RegEnumKeyExW(sites, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      names.emplace_back(name, length);
  }
  return names;
}

std::optional<std::u16string> ReadKeyString(HKEY key, const char16_t* valueName) {
  char16_t buffer[MAX_PATH] = {};
  DWORD size = kValueBytes;
  if (RegGetValueW(key, nullptr, valueName, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  buffer[MAX_PATH - 1] = u'\0';
  return buffer;
}

std::u16string SiteKeyPath(const std::u16string& siteName) {
  return std::u16string(kSitesKey) + u"\\" + siteName;
}

}  // namespace OrvaneUtility

std::vector<StoreSiteInfo> OHAHelper::GetStoreSites() {
  std::vector<StoreSiteInfo> sites;
  const auto key = win32::RegistryKey::Open(HKEY_CURRENT_USER, OrvaneUtility::kSitesKey, KEY_READ);
  if (!key) return sites;
  for (const std::u16string& name : OrvaneUtility::EnumerateSiteNames(key.get())) {
    const std::u16string siteKey = OrvaneUtility::SiteKeyPath(name);
    StoreSiteInfo site;
    for (const StoreSiteTextField& field : kStoreSiteTextFields)
      regUtil->ReadString(HKEY_CURRENT_USER, siteKey, field.valueName, site.*field.field, field.defaultValue, KEY_READ,
                          REG_SZ);
    for (const StoreSiteFlagField& flag : kStoreSiteFlagFields) {
      std::u16string text;
      regUtil->ReadString(HKEY_CURRENT_USER, siteKey, flag.valueName, text, u"", KEY_READ, REG_SZ);
      site.*flag.field = EqualsIgnoringCase(text, flag.setWhen);
    }
    sites.push_back(std::move(site));
  }
  return sites;
}

std::vector<StoreSiteInfo> OHAHelper::GetStoreSitesForUser(HANDLE token) {
  std::vector<StoreSiteInfo> sites;
  win32::UniqueHandle owned;
  if (!token) {
    owned.reset(envChecker.GetExplorerToken());
    token = owned.get();
  }
  if (!token) return sites;
  const OrvaneUtility::ScopedImpersonation asUser(token);
  if (!asUser) return sites;
  HKEY rawHive = nullptr;
  if (RegOpenCurrentUser(KEY_QUERY_VALUE, &rawHive) != ERROR_SUCCESS) return sites;
  const win32::RegistryKey hive(rawHive);
  const auto key = win32::RegistryKey::Open(hive.get(), OrvaneUtility::kSitesKey, KEY_READ);
  if (!key) return sites;
  for (const std::u16string& name : OrvaneUtility::EnumerateSiteNames(key.get())) {
    StoreSiteInfo site;
    const auto siteKey = win32::RegistryKey::Open(hive.get(), OrvaneUtility::SiteKeyPath(name), KEY_READ);
    if (siteKey) {
      site.configUrl = OrvaneUtility::ReadKeyString(siteKey.get(), u"configUrl").value_or(u"");
      site.serviceRecordId = OrvaneUtility::ReadKeyString(siteKey.get(), u"serviceRecordId").value_or(u"");
    }
    sites.push_back(std::move(site));
  }
  return sites;
}

StoreSiteInfo OHAHelper::GetCurrentStoreSite() {
  try {
    std::u16string account;
    regUtil->ReadString(HKEY_CURRENT_USER, OrvaneUtility::kStoreClientKey, u"CurrentAccount", account, u"",
                        PackageView(), REG_SZ);
    std::u16string serviceRecordId;
    // An account name that would leave the sites key names no site.
    if (OrvaneUtility::IsPlainKeyName(account) || account.empty())
      regUtil->ReadString(HKEY_CURRENT_USER, std::u16string(OrvaneUtility::kStoreClientKey) + u"\\Sites\\" + account,
                          u"serviceRecordId", serviceRecordId, u"", PackageView(), REG_SZ);
    for (StoreSiteInfo& site : GetStoreSites())
      if (site.serviceRecordId == serviceRecordId) return site;
  } catch (const std::exception&) {
  }
  return {};
}
