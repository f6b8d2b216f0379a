#include <exception>

#include "utility/oha_helper.h"

namespace {

constexpr const char16_t* kPoliciesKey = u"SOFTWARE\\Policies\\Orvane";
constexpr DWORD kPolicyNotSet = 0xFFFFFFFF;
constexpr DWORD kPolicyOn = 1;
constexpr DWORD kPolicyOff = 0;

DWORD ReadPolicy(HKEY hive, const char16_t* subKey, const char16_t* valueName) {
  DWORD value = kPolicyNotSet;
  OrvaneUtility::RegUtil().ReadDword(hive, subKey, valueName, value, kPolicyNotSet, KEY_READ);
  return value;
}

}  // namespace

bool OHAHelper::IsHalberdAllowedOnMachine() {
  DWORD allowed = ReadPolicy(HKEY_LOCAL_MACHINE, kPoliciesKey, u"AllowHalberdOnMachine");
  if (allowed == kPolicyNotSet) allowed = ReadPolicy(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Zephdome", u"FSOMode");
  return allowed == kPolicyOn;
}

DWORD OHAHelper::GetEnableHalberdForUser() {
  return ReadPolicy(HKEY_CURRENT_USER, kPoliciesKey, u"EnableHalberdForUser");
}

DWORD OHAHelper::GetEnableHalberdForAllStandardUsers() {
  return ReadPolicy(HKEY_LOCAL_MACHINE, kPoliciesKey, u"EnableHalberdForAllStandardUsers");
}

bool OHAHelper::IsAdministratorsMember() {
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &administrators))
    return false;
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member != FALSE;
}

bool OHAHelper::IsUserAdministrator() {
  if (IsAdministratorsMember()) return true;
  HANDLE raw = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &raw)) {
    if (GetLastError() != ERROR_NO_TOKEN || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &raw))
      return false;
  }
  const win32::UniqueHandle token(raw);
  TOKEN_ELEVATION_TYPE elevation = TokenElevationTypeDefault;
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenElevationType, &elevation, sizeof elevation, &size)) return false;
  // A full or a limited token means user account control split an administrator's rights.
  return elevation == TokenElevationTypeFull || elevation == TokenElevationTypeLimited;
}

bool OHAHelper::IsHalberdEnabled() {
  try {
    const bool machine = IsHalberdAllowedOnMachine();
    const DWORD allStandardUsers = GetEnableHalberdForAllStandardUsers();
    const DWORD user = GetEnableHalberdForUser();
    const bool administrator = IsUserAdministrator();
    if (!machine) return false;
    if (user == kPolicyOff) return false;
    if (user == kPolicyOn) return true;
    return allStandardUsers == kPolicyOn && !administrator;
  } catch (const std::exception&) {
    return false;
  }
}
