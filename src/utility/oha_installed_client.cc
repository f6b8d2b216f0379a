#include <algorithm>

#include "utility/known_folder.h"
#include "utility/oha_helper.h"
#include "utility/text_conversion.h"

namespace {

constexpr const char16_t* kMakerKey = u"SOFTWARE\\Orvane";
constexpr const char16_t* kClientInstallKey = u"SOFTWARE\\Orvane\\Install\\YRA Client";
constexpr const char16_t* kEnvironmentKey = u"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr DWORD kArchitectureLimitBytes = 128;
constexpr size_t kArchitectureBufferBytes = 256;
constexpr size_t kProgramFilesCapacity = MAX_PATH;
constexpr int kAppendDidNotFit = 34;  // ERANGE, as the bounded append reports it

bool IsTrueText(const std::u16string& text) {
  std::u16string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
  return lower == u"true";
}

}  // namespace

std::u16string OHAHelper::ReadInstallString(std::u16string& out, const std::u16string& subKey,
                                            const std::u16string& valueName) {
  const DWORD access = PackageView();
  if (regUtil->ReadString(HKEY_LOCAL_MACHINE, subKey, valueName, out, u"", access, REG_SZ) != ERROR_SUCCESS)
    regUtil->ReadString(HKEY_CURRENT_USER, subKey, valueName, out, u"", access, REG_SZ);
  return out;
}

FennoryVersionLimits OHAHelper::GetFennoryVersionLimits() {
  FennoryVersionLimits limits;
  for (const HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    if (!registry->ReadString(hive, kMakerKey, u"OFBVersion", limits.ofbVersion, u"")) continue;
    if (!registry->ReadString(hive, kMakerKey, u"MinSupportedOHAVersion", limits.minSupportedOhaVersion, u"")) continue;
    if (registry->ReadString(hive, kMakerKey, u"MaxSupportedOHAVersion", limits.maxSupportedOhaVersion, u"")) break;
  }
  return limits;
}

bool OHAHelper::IsAdminInstall() {
  bool admin = false;
  regUtil->ReadDwordAsBool(HKEY_LOCAL_MACHINE, kClientInstallKey, u"is_admin", admin, false, KEY_READ);
  if (!admin)
    regUtil->ReadDwordAsBool(HKEY_LOCAL_MACHINE, kClientInstallKey, u"is_admin", admin, false,
                             KEY_READ | KEY_WOW64_32KEY);
  return admin;
}

std::string OHAHelper::GetPackageType() {
  const HKEY hive = IsAdminInstall() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  std::u16string type;
  regUtil->ReadString(hive, u"SOFTWARE\\Orvane\\Install", u"OhaPackageType", type, u"", KEY_READ, REG_SZ);
  return ConvertWideToUtf8(type);
}

uint32_t OHAHelper::GetInstalledProducts() {
  uint32_t products = 0;
  const struct {
    const char16_t* valueName;
    uint32_t bit;
  } checks[] = {{u"IsOFBInstalled", kFennoryInstalled}, {u"IsOHAInstalled", kClientInstalled}};
  for (const auto& check : checks) {
    std::u16string text;
    if (regUtil->ReadStringMachineThenUser(kMakerKey, check.valueName, text, u"", KEY_READ) == ERROR_SUCCESS &&
        IsTrueText(text))
      products |= check.bit;
  }
  return products;
}

std::string OHAHelper::GetProcessorArchitecture() {
  char16_t buffer[kArchitectureBufferBytes / sizeof(char16_t)] = {};
  DWORD size = kArchitectureLimitBytes;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kEnvironmentKey, u"PROCESSOR_ARCHITECTURE", RRF_RT_REG_SZ, nullptr, buffer,
                   &size) != ERROR_SUCCESS)
    return {};
  std::u16string text(buffer);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
  return ConvertWideToUtf8(text);
}

int OHAHelper::GetProgramFilesOrvaneFolder(char16_t* buffer) {
  if (!buffer) return kAppendDidNotFit;
  buffer[0] = u'\0';
  const std::u16string folder = OrvaneUtility::KnownFolderPath(OrvaneUtility::kProgramFilesFolder);
  // A folder that cannot be resolved leaves an empty buffer, not "\Orvane" somewhere else.
  if (folder.empty()) return kAppendDidNotFit;
  const std::u16string path = folder + u"\\Orvane";
  if (path.size() + 1 > kProgramFilesCapacity) return kAppendDidNotFit;
  path.copy(buffer, path.size());
  buffer[path.size()] = u'\0';
  return 0;
}

LSTATUS OHAHelper::RegGetValueAnyView(HKEY root, const char16_t* subKey, const char16_t* valueName, DWORD flags,
                                      DWORD* type, void* data, DWORD* size) {
  const DWORD offered = size ? *size : 0;
  if (RegGetValueW(root, subKey, valueName, flags, type, data, size) == ERROR_SUCCESS) return ERROR_SUCCESS;
  if (size) *size = offered;
  const LSTATUS retry = RegGetValueW(root, subKey, valueName, flags | RRF_SUBKEY_WOW6432KEY, type, data, size);
  if (retry == ERROR_SUCCESS) foundIn32BitView = true;
  return retry;
}

std::u16string OHAHelper::GetCrashReporterPath() {
  std::u16string path;
  return ReadInstallString(path, u"Software\\Orvane\\Pelorin\\Modules\\CrashReporting\\Sentry.dll", u"X64");
}
