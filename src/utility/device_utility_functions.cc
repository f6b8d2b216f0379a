#include "utility/device_utility_functions.h"

#include <stdexcept>
#include <vector>

#include "base/safe_format.h"
#include "utility/caller_buffer.h"
#include "utility/debug_log.h"
#include "utility/device_id_generator.h"
#include "utility/text_conversion.h"
#include "win32/loader.h"
#include "win32/locale.h"
#include "win32/process.h"

namespace OrvaneUtility {

namespace {

constexpr const char16_t* kNotSet = u"NotSet";
constexpr const char16_t* kSystemInformationKey = u"SYSTEM\\CurrentControlSet\\Control\\SystemInformation";
constexpr const char16_t* kBiosKey = u"HARDWARE\\DESCRIPTION\\System\\BIOS";
constexpr const char16_t* kCurrentVersionKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr DWORD kVersionRecordSize = sizeof(OSVERSIONINFOEXW);
constexpr DWORD kWorkstationInfoLevel = 100;
constexpr size_t kLanguageNameLength = 85;
constexpr size_t kServicePackTextBytes = 128;

std::u16string Widen(const std::string& text) {
  return WidenByByte(text);
}

struct OsNameRule {
  DWORD major;
  DWORD minor;
  const char* server;
  const char* workstation;
};

// The names of the versions before 10, whose name depends on the product type alone.
constexpr OsNameRule kClassicNames[] = {
    {6, 3, "Windows Server 2012 R2", "Windows 8.1"},
    {6, 2, "Windows Server 2012", "Windows 8"},
    {6, 1, "Windows Server 2008 R2", "Windows 7"},
    {6, 0, "Windows Server 2008", "Windows Vista"},
};

std::string NameOfWindows10Family(bool workstation, DWORD build) {
  if (!workstation) {
    if (build >= 26000) return "Windows Server 2025";
    if (build >= 20348) return "Windows Server 2022";
    return "Windows 10 Server";
  }
  if (build >= 26200) return "Windows 11 25H2";
  if (build >= 26000) return "Windows 11 24H2";
  if (build >= 22000) return "Windows 11";
  return "Windows 10";
}

std::string OsNameOf(DWORD major, DWORD minor, bool workstation, DWORD build, WORD architecture) {
  if (major == 10) return NameOfWindows10Family(workstation, build);
  for (const OsNameRule& rule : kClassicNames)
    if (major == rule.major && minor == rule.minor) return workstation ? rule.workstation : rule.server;
  if (major == 5 && minor == 2)
    return workstation && architecture == PROCESSOR_ARCHITECTURE_AMD64 ? "Windows XP x64" : "Windows Server 2003";
  if (major == 5 && minor == 1) return "Windows XP";
  if (major == 5 && minor == 0) return "Windows 2000";
  if (major < 5) return "unknown";
  return {};
}

}  // namespace

DeviceUtilityFunctions::DeviceUtilityFunctions()
    : configuration_(std::make_unique<OvnDeviceConfiguration>()), clientInfo_(nullptr) {}

DeviceUtilityFunctions::DeviceUtilityFunctions(const RegUtil* regUtil, std::shared_ptr<IFileUtil> fileUtil,
                                               std::unique_ptr<IOvnDeviceConfiguration> configuration)
    : regUtil_(regUtil ? RegUtil(*regUtil) : RegUtil()),
      configuration_(std::move(configuration)),
      clientInfo_(std::move(fileUtil)) {
  if (!regUtil || !configuration_) throw std::invalid_argument("cannot form DeviceUtilityFunctions object");
}

void DeviceUtilityFunctions::GetClientId(char16_t* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  CopyToCallerBuffer(Widen(DeviceIdGenerator::createClientID()), buffer, size);
}

std::u16string DeviceUtilityFunctions::ReadSystemInformation(const std::u16string& valueName) {
  std::u16string text;
  const DWORD status =
      regUtil_.ReadString(HKEY_LOCAL_MACHINE, kSystemInformationKey, valueName, text, kNotSet, KEY_READ, REG_SZ);
  if (status != ERROR_SUCCESS || text == kNotSet)
    regUtil_.ReadString(HKEY_LOCAL_MACHINE, kBiosKey, valueName, text, kNotSet, KEY_READ, REG_SZ);
  return text;
}

void DeviceUtilityFunctions::GetSystemProductName(char16_t* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  CopyToCallerBuffer(ReadSystemInformation(u"SystemProductName"), buffer, size);
}

void DeviceUtilityFunctions::GetSystemManufacturer(char16_t* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  CopyToCallerBuffer(ReadSystemInformation(u"SystemManufacturer"), buffer, size);
}

void DeviceUtilityFunctions::GetComputerHardwareId(char16_t* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  std::u16string text;
  const DWORD status = regUtil_.ReadString(HKEY_LOCAL_MACHINE, kSystemInformationKey, u"ComputerHardwareId", text,
                                           kNotSet, KEY_READ, REG_SZ);
  // The stored GUID's braces go; a value too short to have both leaves nothing.
  if (status == ERROR_SUCCESS) text = text.size() >= 2 ? text.substr(1, text.size() - 2) : u"";
  CopyToCallerBuffer(text, buffer, size);
}

std::u16string DeviceUtilityFunctions::ReadCurrentVersionValue(const std::u16string& valueName) {
  std::u16string text;
  regUtil_.ReadString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, valueName, text, kNotSet, KEY_READ, REG_SZ);
  return text;
}

void DeviceUtilityFunctions::GetCurrentVersion(std::u16string& out) {
  out = ReadCurrentVersionValue(u"CurrentVersion");
}
void DeviceUtilityFunctions::GetProductName(std::u16string& out) {
  out = ReadCurrentVersionValue(u"ProductName");
}
void DeviceUtilityFunctions::GetReleaseId(std::u16string& out) {
  out = ReadCurrentVersionValue(u"ReleaseId");
}
void DeviceUtilityFunctions::GetUpdateBuildRevision(std::u16string& out) {
  DWORD revision = 0;
  regUtil_.ReadDword(HKEY_LOCAL_MACHINE, kCurrentVersionKey, u"UBR", revision, 0, KEY_READ);
  out = Widen(std::to_string(revision));
}

void DeviceUtilityFunctions::GetOsVersionText(char16_t* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  RTL_OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = kVersionRecordSize;
  using RtlGetVersionFunction = NTSTATUS (*)(PRTL_OSVERSIONINFOW);
  const auto rtlGetVersion =
      reinterpret_cast<RtlGetVersionFunction>(GetProcAddress(GetModuleHandleW(u"ntdll.dll"), "RtlGetVersion"));
  if (rtlGetVersion) rtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&version));
  std::u16string release;
  std::u16string revision;
  if (version.dwMajorVersion > 8) {
    GetReleaseId(release);
    GetUpdateBuildRevision(revision);
  }
  if (version.dwMajorVersion < 10) GetCurrentVersion(release);
  std::u16string product;
  GetProductName(product);
  const std::u16string text = u"(" + product + u").(" + release + u").(" +
                              Widen(std::to_string(version.dwBuildNumber)) + u").(" + revision + u")";
  CopyToCallerBuffer(text, buffer, size);
}

std::string DeviceUtilityFunctions::OsName() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = kVersionRecordSize;
  configuration_->GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version));
  DWORD major = version.dwMajorVersion;
  DWORD minor = version.dwMinorVersion;
  LPBYTE information = nullptr;
  if (configuration_->NetWkstaGetInfo(nullptr, kWorkstationInfoLevel, &information) == NERR_Success && information) {
    const auto* workstation = reinterpret_cast<const WKSTA_INFO_100*>(information);
    major = workstation->wki100_ver_major;
    minor = workstation->wki100_ver_minor;
    configuration_->NetApiBufferFree(information);
  } else if (major == 6 && minor == 2) {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = kVersionRecordSize;
    wanted.dwMinorVersion = 3;
    const ULONGLONG condition = configuration_->VerSetConditionMask(0, VER_MINORVERSION, VER_EQUAL);
    if (configuration_->VerifyVersionInfoW(&wanted, VER_MINORVERSION, condition)) minor = 3;
  }
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  std::string name = OsNameOf(major, minor, version.wProductType == VER_NT_WORKSTATION, version.dwBuildNumber,
                              system.wProcessorArchitecture);
  if (version.wServicePackMajor != 0) {
    char number[kServicePackTextBytes] = {};
    SafeFormatA(number, sizeof number, "%hd", static_cast<short>(version.wServicePackMajor));
    name += std::string(" Service Pack ") + number;
  }
  return name;
}

void DeviceUtilityFunctions::GetOsName(char16_t* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  CopyToCallerBuffer(Widen(OsName()), buffer, size);
}

void DeviceUtilityFunctions::GetUserCountryCode(char16_t* buffer, int32_t size) {
  static constexpr const char* kFunction = "OrvaneUtility::DeviceUtilityFunctions::GetUserCountryCode";
  if (!buffer || size <= 0) return;
  const GEOID nation = GetUserGeoID(GEOCLASS_NATION);
  const int needed = GetGeoInfoW(nation, GEO_ISO2, nullptr, 0, 0);
  if (needed <= 0) {
    UtilDebugLogW(kFunction, __LINE__, u"Failed to get country code: %d\n", GetLastError());
    return;
  }
  std::vector<char16_t> code(static_cast<size_t>(needed) + 1, u'\0');
  if (GetGeoInfoW(nation, GEO_ISO2, code.data(), needed + 1, 0) <= 0) {
    UtilDebugLogW(kFunction, __LINE__, u"Failed to get country code: %d\n", GetLastError());
    return;
  }
  CopyToCallerBuffer(std::u16string_view(code.data()), buffer, size);
}

void DeviceUtilityFunctions::GetUserInterfaceLanguage(char16_t* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  char16_t name[kLanguageNameLength] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (GetLocaleInfoW(locale, LOCALE_SNAME, name, kLanguageNameLength) <= 0) return;
  CopyToCallerBuffer(std::u16string_view(name), buffer, size);
}

bool DeviceUtilityFunctions::GetWorkstationVersion(DWORD& major, DWORD& minor) {
  LPBYTE information = nullptr;
  if (configuration_->NetWkstaGetInfo(nullptr, kWorkstationInfoLevel, &information) != NERR_Success || !information)
    return false;
  const auto* workstation = reinterpret_cast<const WKSTA_INFO_100*>(information);
  major = workstation->wki100_ver_major;
  minor = workstation->wki100_ver_minor;
  configuration_->NetApiBufferFree(information);
  return true;
}

std::u16string DeviceUtilityFunctions::ReadStoredClientId() {
  return Widen(clientInfo_.readClientIdFromFile());
}

bool DeviceUtilityFunctions::CreateNewClientIdIfNeeded(bool programFiles) {
  return clientInfo_.createNewClientIdIfNeeded(programFiles);
}

bool DeviceUtilityFunctions::TokenizeJsonText(const std::string& text) {
  if (text.empty()) return false;
  try {
    static constexpr const char* kSeparators = ",:\"{}";
    std::vector<std::string> tokens;
    size_t position = text.find_first_not_of(kSeparators);
    while (position != std::string::npos) {
      const size_t end = text.find_first_of(kSeparators, position);
      tokens.push_back(text.substr(position, end == std::string::npos ? std::string::npos : end - position));
      position = end == std::string::npos ? end : text.find_first_not_of(kSeparators, end);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace OrvaneUtility
