#include <ctime>
#include <fstream>
#include <iomanip>
#include <mutex>
#include <regex>
#include <sstream>

#include "utility/caller_name.h"
#include "utility/known_folder.h"
#include "utility/oha_helper.h"
#include "utility/store_sites_key.h"
#include "utility/text_conversion.h"
#include "win32/files.h"

namespace {

constexpr const char16_t* kLeaseRoot = u"\\Orvane\\Nimbrel\\ConnectionLeases\\";
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";
constexpr size_t kTimeTextLength = 19;
constexpr size_t kValidityOffset = 10;  // "validTo", then the closing quote, colon and opening quote
constexpr const char* kUnlistableFolder = " ";

// The validity of one lease file as a time text, or empty when the file holds none that can be read.
std::string LeaseValidity(const std::string& hostPath) {
  std::ifstream file(hostPath);
  if (!file.is_open()) return {};
  std::string text;
  for (std::string line; std::getline(file, line);) text += line;
  const size_t start = text.find("validTo");
  if (start == std::string::npos || start + kValidityOffset >= text.size()) return {};
  std::string validity = text.substr(start + kValidityOffset, kTimeTextLength);
  for (char& c : validity)
    if (c == 'T') c = ' ';
  std::tm time{};
  std::istringstream reader(validity);
  reader >> std::get_time(&time, kTimeFormat);
  if (reader.fail()) return {};
  std::ostringstream normalised;
  normalised << std::put_time(&time, kTimeFormat);
  return normalised.str();
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  {
    static std::mutex gmtimeLock;  // std::gmtime shares one result between threads
    const std::lock_guard lock(gmtimeLock);
    utc = *std::gmtime(&now);
  }
  std::ostringstream text;
  text << std::put_time(&utc, kTimeFormat);
  return text.str();
}

}  // namespace

std::string OHAHelper::GetConnectionLeaseStatus(std::u16string first, std::u16string second) {
  const std::u16string appData = OrvaneUtility::KnownFolderPath(OrvaneUtility::kLocalAppDataFolder);
  if (appData.empty()) return {};
  // The two names are folders inside the lease root; one that would leave it names no lease folder.
  if (!OrvaneUtility::IsPlainKeyName(first) || !OrvaneUtility::IsPlainKeyName(second)) return kUnlistableFolder;
  const std::u16string folder = appData + kLeaseRoot + first + u"\\" + second + u"\\leases\\";
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + u"*").c_str(), &found);
  if (!search || search == INVALID_HANDLE_VALUE) return kUnlistableFolder;
  static const std::regex kCompanionLease("^CL-Comp-.*", std::regex::ECMAScript);
  const std::string now = NowText();
  unsigned leases = 0;
  unsigned expired = 0;
  do {
    const std::u16string name(found.cFileName);
    if (name == u"." || name == u"..") continue;
    const std::string narrowName = NarrowByLowByte(name);
    if (std::regex_match(narrowName, kCompanionLease)) continue;
    ++leases;
    const std::string hostPath = win32::HostPath((folder + name).c_str());
    const std::string validity = hostPath.empty() ? std::string() : LeaseValidity(hostPath);
    // A lease whose time cannot be read is not counted as expired.
    if (!validity.empty() && validity < now) ++expired;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return std::to_string(expired) + "/" + std::to_string(leases);
}

void OHAHelper::ResetLeaseSyncCounters() {
  static constexpr const char16_t* kCounters[] = {u"leaseSyncTriggerCount", u"leaseSyncFailuresCount",
                                                  u"leaseSyncExceptionCode"};
  static constexpr char16_t kZero[] = u"0";
  const auto sites = win32::RegistryKey::Open(HKEY_CURRENT_USER, OrvaneUtility::kSitesKey, KEY_READ);
  if (!sites) return;
  for (const std::u16string& name : OrvaneUtility::EnumerateSiteNames(sites.get())) {
    const std::u16string siteKey = OrvaneUtility::SiteKeyPath(name);
    if (siteKey.size() >= MAX_PATH) continue;
    for (const char16_t* counter : kCounters)
      regUtil->CreateKeyAndSetValue(HKEY_CURRENT_USER, siteKey, counter, kZero, REG_SZ, sizeof kZero);
  }
}
