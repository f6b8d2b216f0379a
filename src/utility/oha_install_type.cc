#include <tinyxml2.h>
#include <algorithm>
#include <ctime>
#include <exception>

#include "utility/caller_buffer.h"
#include "utility/caller_name.h"
#include "utility/oha_helper.h"
#include "utility/registry_value.h"
#include "utility/text_conversion.h"
#include "win32/files.h"
#include "win32/loader.h"
#include "win32/shell.h"

namespace {

constexpr const char16_t* kUninstallValue = u"UninstallString";
constexpr const char16_t* kAutoUpdateKey = u"SOFTWARE\\Orvane\\YRA Client\\AutoUpdate";
constexpr DWORD kApplicationTypeBytes = 1024;
constexpr DWORD kUninstallStringBytes = MAX_PATH * sizeof(char16_t);
constexpr size_t kVersionTextLength = MAX_PATH;
constexpr std::string_view kPackageFolderMarker = "\\VFS\\";

std::u16string Lower(std::u16string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
  return text;
}

}  // namespace

std::u16string OHAHelper::GetStorePackageVersion() {
  try {
    char path[MAX_PATH] = {};
    if (GetModuleFileNameA(nullptr, path, MAX_PATH) == 0) return {};
    char longPath[MAX_PATH] = {};
    const DWORD longLength = GetLongPathNameA(path, longPath, MAX_PATH);
    if (longLength == 0 || longLength >= MAX_PATH) return {};
    const std::string executable(longPath, longLength);
    const size_t marker = executable.rfind(kPackageFolderMarker);
    if (marker == std::string::npos) return {};
    const std::string manifest = executable.substr(0, marker) + "\\AppxManifest.xml";
    if (!PathFileExistsA(manifest.c_str())) return {};
    const std::string hostPath = win32::HostPath(WidenByByte(manifest).c_str());
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (hostPath.empty() || document.LoadFile(hostPath.c_str()) != tinyxml2::XML_SUCCESS) return {};
    const tinyxml2::XMLElement* root = document.RootElement();
    const tinyxml2::XMLElement* identity = root ? root->FirstChildElement("Identity") : nullptr;
    const char* version = identity ? identity->Attribute("Version") : nullptr;
    return version ? WidenByByte(version) : std::u16string();
  } catch (const std::exception&) {
    return {};
  }
}

std::u16string OHAHelper::GetUninstallDisplayVersion() {
  static constexpr const char16_t* kClientUninstall =
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvaneWendlowPackWeb";
  std::u16string version;
  if (regUtil->ReadString(HKEY_LOCAL_MACHINE, kClientUninstall, u"DisplayVersion", version, u"", PackageView(),
                          REG_SZ) == ERROR_SUCCESS &&
      !version.empty())
    return version;
  regUtil->ReadString(HKEY_CURRENT_USER, kClientUninstall, u"DisplayVersion", version, u"", KEY_READ, REG_SZ);
  return version;
}

bool OHAHelper::GetUninstallFolderName(bool perUser, char16_t* buffer, int32_t capacity) {
  const HKEY hive = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  char16_t value[MAX_PATH] = {};
  DWORD size = kUninstallStringBytes;
  if (RegGetValueAnyView(hive, GetUninstallKeyPath(), kUninstallValue, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS)
    return false;
  if (!buffer || capacity < 1) return true;
  const std::u16string s(value);
  // The command line names the uninstaller, usually in quotes; its folder's own name is wanted.
  const size_t quote = s.rfind(u'"');
  const size_t end = quote == std::u16string::npos || quote == 0 ? s.size() : quote;
  const std::u16string program = s.size() > 1 ? s.substr(1, end > 0 ? end - 1 : 0) : std::u16string();
  const size_t fileSlash = program.rfind(u'\\');
  const std::u16string folder = fileSlash == std::u16string::npos ? program : program.substr(0, fileSlash);
  const size_t folderSlash = folder.rfind(u'\\');
  const std::u16string name = folderSlash == std::u16string::npos ? folder : folder.substr(folderSlash + 1);
  OrvaneUtility::CopyToCallerBuffer(name, buffer, capacity);
  return true;
}

bool OHAHelper::HasApplicationType() {
  OvnRegistryUtilApiWrapper api;
  for (const HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    const auto key = win32::RegistryKey::Open(hive, GetUninstallKeyPath(), KEY_READ);
    if (key && OrvaneUtility::QueryOpenKeyValue(api, key.get(), u"ApplicationType", kApplicationTypeBytes).ok())
      return true;
  }
  return false;
}

bool OHAHelper::IsStoreInstallType() {
  for (const HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    std::u16string type;
    registry->ReadString(hive, GetUninstallKeyPath(), u"InstallType", type, u"");
    if (Lower(type) == u"storewin32") return true;
  }
  return false;
}

void OHAHelper::RecordSessionLaunchAttempt() {
  char16_t version[kVersionTextLength] = {};
  GetClientVersion(version, kVersionTextLength);
  // A version text is one element of the key path; one that is not cannot name a record.
  if (!OrvaneUtility::IsPlainKeyName(version)) return;
  const DWORD now = static_cast<DWORD>(static_cast<uint64_t>(std::time(nullptr)) & 0xFFFFFFFF);
  const std::u16string key = std::u16string(kAutoUpdateKey) + u"\\version\\" + version;
  if (key.size() >= MAX_PATH) return;
  regUtil->CreateKeyAndSetValue(HKEY_CURRENT_USER, key, u"LastSessionLaunchAttemptedTime", &now, REG_DWORD, sizeof now);
}
