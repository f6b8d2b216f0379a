#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "utility/caller_name.h"
#include "utility/known_folder.h"
#include "utility/oha_helper.h"
#include "utility/scoped_impersonation.h"
#include "utility/store_sites_key.h"
#include "utility/text_conversion.h"
#include "win32/files.h"

namespace {

constexpr const char16_t* kConfiguredStoreValue = u"MIVOConfiguredStoreSRID";
constexpr const char16_t* kStoreUrlsKey = u"SOFTWARE\\Orvane\\Brimble";
constexpr const char16_t* kStoreUrlsValue = u"HybridFlowStoreConfigUrls";
constexpr const char16_t* kHybridStoresKey = u"Software\\Orvane\\Brimble\\HybridStores";
constexpr const char16_t* kHybridFile = u"\\Orvane\\Pelorin\\Storage\\oha_hybrid_mivo.json";
constexpr DWORD kStoreUrlsBytes = 4096;

std::u16string StoreKey(const std::u16string& prefix, const std::u16string& storeId, const char16_t* suffix) {
  return prefix + storeId + suffix;
}

StoreSiteInfo FirstWithServiceRecord(const std::vector<StoreSiteInfo>& sites, const std::u16string& id) {
  for (const StoreSiteInfo& site : sites)
    if (site.serviceRecordId == id) return site;
  return {};
}

}  // namespace

StoreSiteInfo OHAHelper::GetConfiguredStore() {
  std::u16string id;
  regUtil->ReadString(HKEY_CURRENT_USER, OrvaneUtility::kStoreClientKey, kConfiguredStoreValue, id, u"", PackageView(),
                      REG_SZ);
  return FirstWithServiceRecord(GetStoreSites(), id);
}

StoreSiteInfo OHAHelper::GetConfiguredStoreForUser(HANDLE token) {
  win32::UniqueHandle owned;
  if (!token) {
    owned.reset(envChecker.GetExplorerToken());
    token = owned.get();
  }
  if (!token) return {};
  std::u16string id;
  {
    const OrvaneUtility::ScopedImpersonation asUser(token);
    if (!asUser) return {};
    HKEY rawHive = nullptr;
    if (RegOpenCurrentUser(KEY_QUERY_VALUE, &rawHive) == ERROR_SUCCESS) {
      const win32::RegistryKey hive(rawHive);
      const auto key = win32::RegistryKey::Open(hive.get(), OrvaneUtility::kStoreClientKey, KEY_READ);
      if (key) id = OrvaneUtility::ReadKeyString(key.get(), kConfiguredStoreValue).value_or(u"");
    }
  }
  if (id.empty()) return {};
  return FirstWithServiceRecord(GetStoreSitesForUser(token), id);
}

std::list<std::u16string> OHAHelper::GetStoreLogonPoints(const std::u16string& storeId, bool impersonate,
                                                         bool defaultOnly) {
  std::list<std::u16string> points;
  if (!OrvaneUtility::IsPlainKeyName(storeId)) return points;
  win32::UniqueHandle token;
  if (impersonate) {
    token.reset(envChecker.GetExplorerToken());
    if (!token) return points;
  }
  const OrvaneUtility::ScopedImpersonation asUser(token.get());
  if (impersonate && !asUser) return points;
  HKEY rawHive = nullptr;
  if (RegOpenCurrentUser(KEY_QUERY_VALUE, &rawHive) != ERROR_SUCCESS) return points;
  const win32::RegistryKey hive(rawHive);
  const auto gateways = win32::RegistryKey::Open(
      hive.get(), StoreKey(u"Software\\Orvane\\Pelorin\\SR\\Store\\", storeId, u"\\Gateways"), KEY_READ);
  if (!gateways) return points;
  for (const std::u16string& name : OrvaneUtility::EnumerateSiteNames(gateways.get())) {
    const auto gateway = win32::RegistryKey::Open(gateways.get(), name, KEY_READ);
    if (!gateway) continue;
    if (defaultOnly) {
      DWORD isDefault = 1;
      DWORD size = sizeof isDefault;
      if (RegGetValueW(gateway.get(), nullptr, u"IsDefault", RRF_RT_REG_DWORD, nullptr, &isDefault, &size) ==
              ERROR_SUCCESS &&
          isDefault == 0)
        continue;
    }
    if (auto point = OrvaneUtility::ReadKeyString(gateway.get(), u"LogonPoint")) points.push_back(std::move(*point));
  }
  return points;
}

std::u16string OHAHelper::GetStoreProperty(const std::u16string& storeId, const std::u16string& name) {
  if (!OrvaneUtility::IsPlainKeyName(storeId)) return {};
  std::u16string value;
  regUtil->ReadString(HKEY_CURRENT_USER, StoreKey(u"SOFTWARE\\Orvane\\Pelorin\\SR\\Store\\", storeId, u"\\Properties"),
                      name, value, u"", PackageView(), REG_SZ);
  return value;
}

std::list<std::string> OHAHelper::GetHybridConfigurationKeys() {
  std::list<std::string> keys;
  try {
    const std::u16string folder = OrvaneUtility::KnownFolderPath(OrvaneUtility::kLocalAppDataFolder);
    if (folder.empty()) return keys;
    const std::string path = win32::HostPath((folder + kHybridFile).c_str());
    if (path.empty()) return keys;
    std::ifstream file(path, std::ios_base::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.empty()) return keys;
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, true, false);
    if (document.is_object()) {
      for (const auto& item : document.items()) keys.push_back(item.key());
    } else if (document.is_array()) {
      for (size_t index = 0; index < document.size(); ++index) keys.push_back(std::to_string(index));
    } else {
      keys.emplace_back();
    }
  } catch (const std::exception&) {
  }
  return keys;
}

namespace {

// The stored list, read with a buffer of capacity bytes; status tells why nothing was read (ERROR_MORE_DATA with
// size set to what the whole list needs).
std::list<std::string> ReadStoreUrls(OrvaneUtility::RegUtil& regUtil, DWORD capacity, DWORD& status, DWORD& size) {
  std::list<std::string> urls;
  std::vector<char16_t> buffer(capacity / sizeof(char16_t) + 1, u'\0');
  size = capacity;
  DWORD type = REG_NONE;
  status = regUtil.ReadUserValue(kStoreUrlsKey, &type, kStoreUrlsValue, buffer.data(), &size, nullptr);
  if (status != ERROR_SUCCESS) return urls;
  std::u16string text(buffer.data(), std::min(size, capacity) / sizeof(char16_t));
  text = text.substr(0, text.find(u'\0'));
  size_t start = 0;
  while (start < text.size()) {
    const size_t comma = text.find(u',', start);
    const size_t end = comma == std::u16string::npos ? text.size() : comma;
    urls.push_back(ConvertWideToUtf8(text.substr(start, end - start)));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  return urls;
}

}  // namespace

std::list<std::string> OHAHelper::GetHybridFlowStoreConfigUrls() {
  DWORD status = 0;
  DWORD size = 0;
  return ReadStoreUrls(*regUtil, kStoreUrlsBytes, status, size);
}

void OHAHelper::AddHybridFlowStoreConfigUrl(std::string url) {
  DWORD status = 0;
  DWORD size = 0;
  std::list<std::string> urls = ReadStoreUrls(*regUtil, kStoreUrlsBytes, status, size);
  if (status == ERROR_MORE_DATA) urls = ReadStoreUrls(*regUtil, size, status, size);
  // A list that could not be read whole is left as it is: writing the new URL alone would lose the others.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return;
  for (const std::string& known : urls)
    if (known == url) return;
  urls.push_back(std::move(url));
  std::u16string joined;
  bool first = true;
  for (const std::string& each : urls) {
    if (!first) joined += u',';
    joined += ConvertUtf8ToWide(each);
    first = false;
  }
  const auto bytes = static_cast<DWORD>((joined.size() + 1) * sizeof(char16_t));
  regUtil->SetUserValue(kStoreUrlsKey, kStoreUrlsValue, REG_SZ, joined.c_str(), bytes, nullptr);
}

std::list<HybridStore> OHAHelper::GetHybridStores() {
  std::list<HybridStore> stores;
  if (!win32::RegistryKey::Open(HKEY_CURRENT_USER, kHybridStoresKey, KEY_READ)) return stores;
  HybridStore store;
  regUtil->ReadString(HKEY_CURRENT_USER, kHybridStoresKey, u"VendrelDiscoveryUrl", store.first, u"", KEY_READ, REG_SZ);
  regUtil->ReadString(HKEY_CURRENT_USER, kHybridStoresKey, u"VendrelRequestGatewayURL", store.second, u"", KEY_READ,
                      REG_SZ);
  stores.push_back(std::move(store));
  return stores;
}
