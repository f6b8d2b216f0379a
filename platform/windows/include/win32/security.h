#pragma once
// Security identities: SIDs, access tokens of processes and threads, impersonation for each thread, and the
// discretionary access lists of files. A token is a handle (CloseHandle). A thread that impersonates acts as the
// token's user: GetUserNameW, RegOpenCurrentUser and the user's known folders follow it until RevertToSelf.

#include <string>
#include <vector>

#include "win32/threads.h"  // GetCurrentThread
#include "win32/types.h"

using PSID = void*;
using PACL = struct ACL__*;
using PSECURITY_DESCRIPTOR = void*;
using HLOCAL = void*;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;
inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_WORLD_SID_AUTHORITY = {{0, 0, 0, 0, 0, 1}};
inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};
inline constexpr DWORD SECURITY_LOCAL_SYSTEM_RID = 18;
inline constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
inline constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
inline constexpr DWORD SECURITY_MAX_SID_SIZE = 68;

enum WELL_KNOWN_SID_TYPE {
  WinWorldSid = 1,
  WinAuthenticatedUserSid = 17,
  WinLocalSystemSid = 22,
  WinNetworkServiceSid = 24,
  WinBuiltinAdministratorsSid = 26
};

// Token rights.
inline constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x0001;
inline constexpr DWORD TOKEN_DUPLICATE = 0x0002;
inline constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD TOKEN_ALL_ACCESS = 0x000F01FF;

enum TOKEN_INFORMATION_CLASS {
  TokenUser = 1,
  TokenGroups = 2,
  TokenType = 8,
  TokenImpersonationLevel = 9,
  TokenSessionId = 12,
  TokenElevationType = 18,
  TokenLinkedToken = 19,
  TokenElevation = 20,
};
enum TOKEN_TYPE { TokenPrimary = 1, TokenImpersonation = 2 };
enum TOKEN_ELEVATION_TYPE { TokenElevationTypeDefault = 1, TokenElevationTypeFull = 2, TokenElevationTypeLimited = 3 };
enum SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous = 0,
  SecurityIdentification = 1,
  SecurityImpersonation = 2,
  SecurityDelegation = 3,
};

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};
struct TOKEN_ELEVATION {
  DWORD TokenIsElevated;
};
struct TOKEN_LINKED_TOKEN {
  HANDLE LinkedToken;
};

inline constexpr DWORD ERROR_NO_TOKEN = 1008;
inline constexpr DWORD ERROR_BAD_IMPERSONATION_LEVEL = 1346;
inline constexpr DWORD ERROR_INVALID_SID = 1337;
inline constexpr DWORD ERROR_NONE_MAPPED = 1332;

// Access lists of named objects (files and folders).
enum SE_OBJECT_TYPE { SE_UNKNOWN_OBJECT_TYPE = 0, SE_FILE_OBJECT = 1 };
inline constexpr DWORD OWNER_SECURITY_INFORMATION = 0x1;
inline constexpr DWORD DACL_SECURITY_INFORMATION = 0x4;
enum ACCESS_MODE { NOT_USED_ACCESS = 0, GRANT_ACCESS = 1, SET_ACCESS = 2, DENY_ACCESS = 3, REVOKE_ACCESS = 4 };
inline constexpr DWORD NO_INHERITANCE = 0x0;
inline constexpr DWORD OBJECT_INHERIT_ACE = 0x1;
inline constexpr DWORD CONTAINER_INHERIT_ACE = 0x2;
inline constexpr DWORD SUB_CONTAINERS_AND_OBJECTS_INHERIT = 0x3;
enum TRUSTEE_FORM { TRUSTEE_IS_SID = 0, TRUSTEE_IS_NAME = 1 };
enum TRUSTEE_TYPE {
  TRUSTEE_IS_UNKNOWN = 0,
  TRUSTEE_IS_USER = 1,
  TRUSTEE_IS_GROUP = 2,
  TRUSTEE_IS_WELL_KNOWN_GROUP = 5
};
enum MULTIPLE_TRUSTEE_OPERATION { NO_MULTIPLE_TRUSTEE = 0 };

struct TRUSTEE_W {
  TRUSTEE_W* pMultipleTrustee;
  MULTIPLE_TRUSTEE_OPERATION MultipleTrusteeOperation;
  TRUSTEE_FORM TrusteeForm;
  TRUSTEE_TYPE TrusteeType;
  LPWSTR ptstrName;  // the SID when TrusteeForm is TRUSTEE_IS_SID
};
struct EXPLICIT_ACCESS_W {
  DWORD grfAccessPermissions;
  ACCESS_MODE grfAccessMode;
  DWORD grfInheritance;
  TRUSTEE_W Trustee;
};
using PEXPLICIT_ACCESS_W = EXPLICIT_ACCESS_W*;

extern "C" {
VDQX_PLATFORM_API BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD sub0,
                                                DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6,
                                                DWORD sub7, PSID* sid);
VDQX_PLATFORM_API PVOID FreeSid(PSID sid);
VDQX_PLATFORM_API BOOL CreateWellKnownSid(WELL_KNOWN_SID_TYPE type, PSID domain, PSID sid, DWORD* size);
VDQX_PLATFORM_API BOOL ConvertStringSidToSidW(LPCWSTR text, PSID* sid);  // freed with LocalFree
VDQX_PLATFORM_API BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text);   // freed with LocalFree
VDQX_PLATFORM_API BOOL EqualSid(PSID a, PSID b);
VDQX_PLATFORM_API BOOL IsValidSid(PSID sid);
VDQX_PLATFORM_API HLOCAL LocalFree(HLOCAL memory);

VDQX_PLATFORM_API BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token);
VDQX_PLATFORM_API BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL openAsSelf, HANDLE* token);
VDQX_PLATFORM_API BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                                           DWORD length, DWORD* returnLength);
VDQX_PLATFORM_API BOOL DuplicateToken(HANDLE token, SECURITY_IMPERSONATION_LEVEL level, HANDLE* duplicate);
// A null token asks about the calling thread's effective token (its impersonation token, else the process's).
VDQX_PLATFORM_API BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* isMember);
VDQX_PLATFORM_API BOOL ImpersonateLoggedOnUser(HANDLE token);
VDQX_PLATFORM_API BOOL RevertToSelf();

VDQX_PLATFORM_API DWORD GetNamedSecurityInfoW(LPCWSTR name, SE_OBJECT_TYPE type, DWORD securityInfo, PSID* owner,
                                              PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);
VDQX_PLATFORM_API DWORD SetEntriesInAclW(ULONG count, PEXPLICIT_ACCESS_W entries, PACL oldAcl, PACL* newAcl);
VDQX_PLATFORM_API DWORD SetNamedSecurityInfoW(LPWSTR name, SE_OBJECT_TYPE type, DWORD securityInfo, PSID owner,
                                              PSID group, PACL dacl, PACL sacl);
}

namespace win32 {

// The user that the calling thread acts as: its impersonated token's, else the process's.
struct EffectiveUser {
  std::u16string name;
  std::u16string sid;  // "S-1-5-..."
  bool isProcessUser;  // false while the thread impersonates another user
};
VDQX_PLATFORM_API EffectiveUser CurrentThreadUser();

// One entry of an access list, for callers and tests that inspect a file's list.
struct AccessEntry {
  std::u16string sid;
  DWORD mask;
  ACCESS_MODE mode;
  DWORD inheritance;
};
VDQX_PLATFORM_API std::vector<AccessEntry> ReadAccessEntries(PACL acl);

}  // namespace win32
