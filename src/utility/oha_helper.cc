#include "utility/oha_helper.h"

#include <stdexcept>
#include <string>

#include "utility/caller_buffer.h"
#include "utility/device_utility_functions.h"
#include "utility/shell_token.h"
#include "utility/text_conversion.h"
#include "win32/loader.h"

namespace {

constexpr const char16_t* kFennoryUninstallKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvaneFennoryV2";
constexpr const char16_t* kClientUninstallKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvaneWendlowPackWeb";
constexpr const char16_t* kInstallKey = u"SOFTWARE\\Orvane\\Install";
constexpr const char16_t* kSessionKeyPrefix = u"Software\\Orvane\\Yra\\Session\\";
constexpr const char16_t* kSessionKeySuffix = u"\\Connection";
constexpr const char16_t* kClientKey = u"SOFTWARE\\Orvane\\YRA Client";
constexpr REGSAM kNativeViewRead = KEY_READ | KEY_WOW64_64KEY;   // 0x20119
constexpr REGSAM kPackageViewRead = KEY_READ | KEY_WOW64_32KEY;  // 0x20219
constexpr int64_t kFileTimeTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr DWORD kRtlMajorVersionVista = 6;

}  // namespace

OHAHelper::OHAHelper() : regUtil(std::make_shared<OrvaneUtility::RegUtil>()), registry(std::make_shared<Registry>()) {}

OHAHelper::OHAHelper(std::shared_ptr<OrvaneUtility::RegUtil> givenRegUtil, const OrvaneUtility::EnvChecker* givenEnv,
                     const OrvaneUtility::FileUtil* givenFiles, std::shared_ptr<IRegistry> givenRegistry)
    : regUtil(std::make_shared<OrvaneUtility::RegUtil>()),
      envChecker(givenEnv ? givenEnv->Wrapper() : std::make_shared<OvnSecurityTokenApiWrapper>(),
                 givenRegUtil ? givenRegUtil.get() : regUtil.get()),
      fileUtil(givenFiles ? givenFiles->Files() : std::make_shared<OvnFileApiWrapper>(),
               givenFiles ? givenFiles->Tokens() : std::make_shared<OvnSecurityTokenApiWrapper>()),
      registry(std::make_shared<Registry>()) {
  if (!givenRegUtil || !givenEnv || !givenFiles || !givenRegistry)
    throw std::invalid_argument("unable to create OHAHelper object");
  regUtil = std::move(givenRegUtil);
  registry = std::move(givenRegistry);
}

DWORD OHAHelper::PackageView() {
  DWORD access = kPackageViewRead;
  AdjustRegistryViewForPackage(&access);
  return access;
}

void OHAHelper::AdjustRegistryViewForPackage(DWORD* accessMask) {
  if (!accessMask) return;
  BOOL wow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) return;
  std::u16string packageType;
  regUtil->ReadString(HKEY_LOCAL_MACHINE, kInstallKey, u"OhaPackageType", packageType, u"", KEY_READ, REG_SZ);
  if (packageType == u"x64" || packageType == u"ARM64") *accessMask &= ~KEY_WOW64_32KEY;
}

std::u16string OHAHelper::ReadSessionConnectionValue(DWORD sessionId, const std::u16string& valueName, bool& read) {
  const std::u16string key = kSessionKeyPrefix + WidenByByte(std::to_string(sessionId)) + kSessionKeySuffix;
  std::u16string text;
  DWORD status = regUtil->ReadString(HKEY_LOCAL_MACHINE, key, valueName, text, u"", kNativeViewRead, REG_SZ);
  if (status != ERROR_SUCCESS)
    status = regUtil->ReadString(HKEY_LOCAL_MACHINE, key, valueName, text, u"", PackageView(), REG_SZ);
  read = status == ERROR_SUCCESS;
  return text;
}

bool OHAHelper::IsPublishedAppSession(DWORD* sessionId) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  if (sessionId) *sessionId = session;
  bool read = false;
  return !ReadSessionConnectionValue(session, u"PublishedName", read).empty();
}

bool OHAHelper::HasInitialProgram() {
  DWORD session = 0;
  if (!IsPublishedAppSession(&session)) return false;
  bool read = false;
  const std::u16string program = ReadSessionConnectionValue(session, u"InitialProgram", read);
  return read && !program.empty();
}

bool OHAHelper::ShouldNotRunInPublishedAppSession() {
  const bool initialProgram = HasInitialProgram();
  bool runAnyway = false;
  regUtil->ReadDwordAsBool(HKEY_LOCAL_MACHINE, kClientKey, u"RunOHAInPublishedAppSession", runAnyway, false,
                           PackageView());
  return initialProgram && !runAnyway;
}

bool OHAHelper::IsSessionUserAdmin() {
  OvnSecurityTokenApiWrapper api;
  win32::UniqueHandle token = OrvaneUtility::FindSessionShellToken(api, OrvaneUtility::kAnySession);
  if (!token) {
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), OrvaneUtility::kShellTokenAccess, &own)) return false;
    token.reset(own);
  }
  BYTE sidBuffer[SECURITY_MAX_SID_SIZE] = {};
  DWORD sidSize = sizeof sidBuffer;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sidBuffer, &sidSize)) return false;
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, sidBuffer, &member)) return false;
  if (member) return true;
  using RtlGetVersionFunction = NTSTATUS (*)(PRTL_OSVERSIONINFOW);
  const auto rtlGetVersion =
      reinterpret_cast<RtlGetVersionFunction>(GetProcAddress(GetModuleHandleW(u"ntdll.dll"), "RtlGetVersion"));
  RTL_OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!rtlGetVersion || rtlGetVersion(&version) != STATUS_SUCCESS || version.dwMajorVersion < kRtlMajorVersionVista)
    return false;
  TOKEN_ELEVATION_TYPE elevation = TokenElevationTypeDefault;
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenElevationType, &elevation, sizeof elevation, &size)) return false;
  win32::UniqueHandle checked;
  if (elevation == TokenElevationTypeLimited) {
    TOKEN_LINKED_TOKEN linked{};
    if (!GetTokenInformation(token.get(), TokenLinkedToken, &linked, sizeof linked, &size)) return false;
    const win32::UniqueHandle linkedToken(linked.LinkedToken);
    if (CheckTokenMembership(linkedToken.get(), sidBuffer, &member)) return member == TRUE;
    HANDLE duplicate = nullptr;
    if (!DuplicateToken(linkedToken.get(), SecurityImpersonation, &duplicate)) return false;
    checked.reset(duplicate);
  } else {
    HANDLE duplicate = nullptr;
    if (!DuplicateToken(token.get(), SecurityImpersonation, &duplicate)) return false;
    checked.reset(duplicate);
  }
  member = FALSE;
  return CheckTokenMembership(checked.get(), sidBuffer, &member) && member == TRUE;
}

void OHAHelper::SetFennoryMode() {
  isFennory = true;
}

int64_t OHAHelper::FileTimeToUnixSeconds(const uint64_t* fileTime) {
  return static_cast<int64_t>(*fileTime / kFileTimeTicksPerSecond) - kSecondsFrom1601To1970;
}

void OHAHelper::GetClientVersion(char16_t* buffer, int32_t capacity) {
  if (!buffer || capacity < 1) return;
  const std::u16string version = HasApplicationType() ? GetStorePackageVersion() : GetUninstallDisplayVersion();
  OrvaneUtility::CopyToCallerBuffer(version, buffer, capacity);
}

std::u16string OHAHelper::GetFennoryInstallPath() {
  std::u16string path;
  return ReadInstallString(path, u"Software\\Orvane\\OrvaneFennory", u"OrvaneFennoryInstallPath");
}

std::u16string OHAHelper::GetInstallFolder() {
  std::u16string folder;
  return ReadInstallString(folder, u"Software\\Orvane\\Install\\YRA Client", u"InstallFolder");
}

std::u16string OHAHelper::GetCrashHandlerPath() {
  std::u16string path;
  return ReadInstallString(path, u"Software\\Orvane\\Pelorin\\Modules\\CrashReporting\\crashpad_handler.exe", u"X64");
}

std::string OHAHelper::GetPlatformName() {
  return "x64";
}

const char16_t* OHAHelper::GetUninstallKeyPath() const {
  return isFennory ? kFennoryUninstallKey : kClientUninstallKey;
}

void OHAHelper::GetHalberdStateText(char* buffer, int32_t capacity) {
  if (!buffer || capacity < 1) return;
  const auto signedText = [](DWORD value) { return std::to_string(static_cast<int32_t>(value)); };
  const std::string text = "HalberdAllowed:" + std::to_string(IsHalberdAllowedOnMachine() ? 1 : 0) +
                           ";EnabledForUser:" + signedText(GetEnableHalberdForUser()) +
                           ";EnabledForAllStandardUsers:" + signedText(GetEnableHalberdForAllStandardUsers()) +
                           ";IsStandardUser:" + std::to_string(IsUserAdministrator() ? 0 : 1) +
                           ";HalberdEnabled:" + std::to_string(IsHalberdEnabled() ? 1 : 0);
  OrvaneUtility::CopyToCallerBuffer(text, buffer, capacity);
}

std::u16string OHAHelper::GetWindowsVersionText() {
  static constexpr const char16_t* kCurrentVersionKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  DWORD major = 0;
  DWORD minor = 0;
  const bool known = OrvaneUtility::DeviceUtilityFunctions().GetWorkstationVersion(major, minor);
  std::u16string displayVersion;
  std::u16string build;
  DWORD revision = 0;
  regUtil->ReadString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, u"DisplayVersion", displayVersion, u"", KEY_READ, REG_SZ);
  regUtil->ReadString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, u"CurrentBuildNumber", build, u"", KEY_READ, REG_SZ);
  regUtil->ReadDword(HKEY_LOCAL_MACHINE, kCurrentVersionKey, u"UBR", revision, 0, KEY_READ);
  // Without the workstation's answer the version is told as unknown rather than as 0.0.
  const std::u16string version =
      known ? WidenByByte(std::to_string(major) + "." + std::to_string(minor)) : std::u16string(u"unknown");
  return u"Windows/" + version + u" (" + displayVersion + u" Build " + build + u"." +
         WidenByByte(std::to_string(revision)) + u")";
}
