#include "utility/env_checker.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "utility/registry_value.h"
#include "utility/shell_token.h"
#include "utility/wrapped_handles.h"
#include "win32/loader.h"

namespace OrvaneUtility {

namespace {

constexpr const char16_t* kLocalSystemSid = u"S-1-5-18";
constexpr DWORD kVersionRecordSize = sizeof(OSVERSIONINFOEXW);
constexpr DWORD kVistaMajorVersion = 6;
constexpr WORD kArchitectureIa64 = 6;
constexpr const char16_t* kDotNetSetupKey = u"Software\\Microsoft\\NET Framework Setup\\NDP\\";
constexpr const char16_t* kDotNetHostKey = u"SOFTWARE\\dotnet\\Setup\\InstalledVersions\\x86\\sharedhost";
constexpr size_t kVersionTextBytes = 260 * sizeof(char16_t);

// Process-wide: the WOW64 answer is found once, and one redirection switch is shared by all threads.
struct Wow64State {
  std::once_flag tested;
  BOOL isWow64 = FALSE;
  DWORD testError = 0;
  std::mutex redirectionLock;
  PVOID savedRedirection = nullptr;
  bool redirectionDisabled = false;
};
Wow64State& Wow64() {
  static Wow64State state;
  return state;
}

int ParseLeadingInt(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

std::vector<std::u16string> VersionPieces(const char16_t* text) {
  std::vector<std::u16string> pieces;
  std::u16string piece;
  for (const char16_t* p = text ? text : u"";; ++p) {
    if (*p == u'.' || *p == u'\0') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
      if (*p == u'\0') break;
    } else {
      piece.push_back(*p);
    }
  }
  return pieces;
}

void CopyVersion(char16_t* out, const std::u16string& text) {
  if (!out || text.empty()) return;
  const std::u16string number = text.front() == u'v' ? text.substr(1) : text;
  const size_t length = std::min(number.size(), kVcRuntimeVersionLength - 1);
  number.copy(out, length);
  out[length] = u'\0';
}

}  // namespace

EnvChecker::EnvChecker() : wrapper_(std::make_shared<OvnSecurityTokenApiWrapper>()) {}

EnvChecker::EnvChecker(std::shared_ptr<IOvnSecurityTokenApiWrapper> wrapper, const RegUtil* regUtil)
    : wrapper_(std::move(wrapper)), regUtil_(regUtil ? RegUtil(*regUtil) : RegUtil()) {
  if (!wrapper_ || !regUtil) throw std::invalid_argument("unable to initialise the envchecker object");
}

void EnvChecker::SetApiWrapper(std::shared_ptr<IOvnSecurityTokenApiWrapper> wrapper) {
  if (wrapper) wrapper_ = std::move(wrapper);
}

bool EnvChecker::IsLocalSystemSid(PSID sid) {
  PSID system = nullptr;
  if (!wrapper_->ConvertStringSidToSidW(kLocalSystemSid, &system)) {
    wrapper_->GetLastError();
    return false;
  }
  const bool equal = wrapper_->EqualSid(system, sid) != FALSE;
  LocalFree(system);
  return equal;
}

bool EnvChecker::IsTokenLocalSystem(HANDLE token) {
  DWORD size = 0;
  wrapper_->GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (wrapper_->GetLastError() != ERROR_INSUFFICIENT_BUFFER || size < sizeof(TOKEN_USER)) return false;
  std::vector<std::max_align_t> buffer((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  if (!wrapper_->GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return false;
  return IsLocalSystemSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

bool EnvChecker::IsProcessLocalSystem() {
  HANDLE token = nullptr;
  if (!wrapper_->OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const WrappedHandle owned(*wrapper_, token);
  return IsTokenLocalSystem(token);
}

bool EnvChecker::IsVistaOrLater() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = kVersionRecordSize;
  return wrapper_->GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version)) &&
         version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= kVistaMajorVersion;
}

bool EnvChecker::IsTokenElevated(HANDLE token) {
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!wrapper_->GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) return false;
  return elevation.TokenIsElevated != 0;
}

bool EnvChecker::IsProcessElevated() {
  HANDLE token = nullptr;
  if (!wrapper_->OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const WrappedHandle owned(*wrapper_, token);
  return IsTokenElevated(token);
}

HANDLE EnvChecker::GetExplorerToken() {
  // The first shell token that is not elevated; failing that, the last one that could be opened.
  win32::UniqueHandle chosen;
  ForEachShellProcess(*wrapper_, [&](DWORD processId) {
    win32::UniqueHandle token = OpenShellProcessToken(*wrapper_, processId);
    if (!token) return true;
    chosen = std::move(token);
    return IsVistaOrLater() && IsTokenElevated(chosen.get());
  });
  return chosen.release();
}

BOOL EnvChecker::IsUserAdmin() {
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  const DWORD subAuthorities[8] = {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS};
  PSID administrators = nullptr;
  if (!wrapper_->AllocateAndInitializeSid(&authority, 2, subAuthorities, &administrators)) return FALSE;
  BOOL member = FALSE;
  if (!wrapper_->CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member;
}

int32_t EnvChecker::CompareVersions(const char16_t* a, const char16_t* b) {
  const std::vector<std::u16string> left = VersionPieces(a);
  const std::vector<std::u16string> right = VersionPieces(b);
  const auto number = [](const std::vector<std::u16string>& pieces, size_t i) {
    return i < pieces.size() ? ParseLeadingInt(pieces[i]) : 0;
  };
  const size_t common = std::max<size_t>(1, std::min(left.size(), right.size()));
  for (size_t i = 0; i < common; ++i) {
    const int x = number(left, i);
    const int y = number(right, i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void EnvChecker::GetVcRuntimeVersions(int, char16_t* x86Out, char16_t* x64Out, char16_t* arm64Out) {
  for (char16_t* out : {x86Out, x64Out, arm64Out})
    if (out) out[0] = u'\0';
  const struct {
    const char16_t* key;
    REGSAM access;
    char16_t* out;
  } reads[] = {
      {u"SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64", KEY_READ, x64Out},
      {u"SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x86", KEY_READ | KEY_WOW64_32KEY, x86Out},
      {u"SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\arm64", KEY_READ, arm64Out},
  };
  for (const auto& read : reads) {
    std::u16string text;
    if (regUtil_.ReadString(HKEY_LOCAL_MACHINE, read.key, u"version", text, u"", read.access, REG_SZ) == ERROR_SUCCESS)
      CopyVersion(read.out, text);
  }
}

WORD EnvChecker::NativeArchitecture(IOvnSecurityTokenApiWrapper& wrapper) {
  SYSTEM_INFO info{};
  using NativeInfo = void (*)(LPSYSTEM_INFO);
  const auto native =
      reinterpret_cast<NativeInfo>(wrapper.GetProcAddress(GetModuleHandleW(u"kernel32.dll"), "GetNativeSystemInfo"));
  if (native)
    native(&info);
  else
    wrapper.GetSystemInfo(&info);
  return info.wProcessorArchitecture;
}

bool EnvChecker::Is64BitOs(IOvnSecurityTokenApiWrapper* wrapper) {
  if (!wrapper) return false;
  const WORD architecture = NativeArchitecture(*wrapper);
  return architecture == PROCESSOR_ARCHITECTURE_AMD64 || architecture == kArchitectureIa64;
}

bool EnvChecker::IsArm64Os(IOvnSecurityTokenApiWrapper* wrapper) {
  return wrapper && NativeArchitecture(*wrapper) == PROCESSOR_ARCHITECTURE_ARM64;
}

BOOL EnvChecker::IsWow64(DWORD* error) {
  if (error) *error = 0;
  Wow64State& state = Wow64();
  std::call_once(state.tested, [&] {
    using IsWow64Function = BOOL (*)(HANDLE, BOOL*);
    const auto isWow64 =
        reinterpret_cast<IsWow64Function>(GetProcAddress(GetModuleHandleW(u"kernel32"), "IsWow64Process"));
    if (isWow64 && !isWow64(GetCurrentProcess(), &state.isWow64)) {
      state.isWow64 = FALSE;
      state.testError = GetLastError();
      if (error) *error = state.testError;
    }
  });
  return state.isWow64;
}

DWORD EnvChecker::LoadHive(const char16_t* keyName, const char16_t* file) {
  return static_cast<DWORD>(RegLoadKeyW(HKEY_USERS, keyName, file));
}

DWORD EnvChecker::UnloadHive(const char16_t* keyName) {
  return static_cast<DWORD>(RegUnLoadKeyW(HKEY_USERS, keyName));
}

void EnvChecker::DisableWow64FsRedirection() {
  using Disable = BOOL (*)(PVOID*);
  const auto disable =
      reinterpret_cast<Disable>(GetProcAddress(GetModuleHandleW(u"kernel32"), "Wow64DisableWow64FsRedirection"));
  if (!disable) return;
  Wow64State& state = Wow64();
  const std::lock_guard lock(state.redirectionLock);
  state.redirectionDisabled = disable(&state.savedRedirection) != FALSE;
}

void EnvChecker::RevertWow64FsRedirection() {
  using Revert = BOOL (*)(PVOID);
  const auto revert =
      reinterpret_cast<Revert>(GetProcAddress(GetModuleHandleW(u"kernel32"), "Wow64RevertWow64FsRedirection"));
  Wow64State& state = Wow64();
  const std::lock_guard lock(state.redirectionLock);
  if (!revert || !state.redirectionDisabled) return;
  revert(state.savedRedirection);
  state.redirectionDisabled = false;
}

HANDLE EnvChecker::GetExplorerTokenForSession(DWORD sessionId) {
  return FindSessionShellToken(*wrapper_, sessionId).release();
}

std::u16string EnvChecker::GetDotNetVersion() {
  std::u16string answer = u"0.0.0.0";
  const auto setup = win32::RegistryKey::Open(HKEY_LOCAL_MACHINE, kDotNetSetupKey, KEY_READ);
  if (!setup) return answer;
  OvnRegistryUtilApiWrapper api;
  const auto versionOf = [&](HKEY key) {
    const RegistryValue value = QueryOpenKeyValue(api, key, u"Version", kVersionTextBytes);
    return value.ok() ? value.Text() : std::u16string();
  };
  const auto subKeyName = [](HKEY key, DWORD index, std::u16string& name) {
    char16_t buffer[MAX_PATH + 1] = {};
    DWORD length = MAX_PATH + 1;
    if (RegEnumKeyExW(key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return false;
    name.assign(buffer, length);
    return true;
  };
  std::u16string name;
  for (DWORD index = 0; subKeyName(setup.get(), index, name); ++index) {
    const auto release = win32::RegistryKey::Open(setup.get(), name, KEY_READ);
    if (!release) continue;
    const std::u16string own = versionOf(release.get());
    if (!own.empty() && CompareVersions(answer.c_str(), own.c_str()) < 0) {
      answer = own;
      continue;
    }
    std::u16string childName;
    for (DWORD child = 0; subKeyName(release.get(), child, childName); ++child) {
      const auto profile = win32::RegistryKey::Open(release.get(), childName, KEY_READ);
      if (!profile) continue;
      const std::u16string version = versionOf(profile.get());
      if (!version.empty() && CompareVersions(answer.c_str(), version.c_str()) < 0) answer = version;
    }
  }
  return answer;
}

std::u16string EnvChecker::ReadVersionValue() {
  OvnRegistryUtilApiWrapper api;
  // One character short of the buffer, so that the text stays terminated.
  const RegistryValue value =
      QueryRegistryValue(api, HKEY_LOCAL_MACHINE, kDotNetHostKey, u"Version", KEY_READ, kVersionTextBytes - 2);
  return value.ok() ? value.Text() : std::u16string();
}

}  // namespace OrvaneUtility
