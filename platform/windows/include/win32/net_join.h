#pragma once
// How the machine is joined: its workstation record, its domain or workgroup, and its cloud join. A machine is in
// the workgroup "WORKGROUP" and joined to nothing else unless a test says otherwise (win32/identity_testing.h).

#include "win32/types.h"

using NET_API_STATUS = DWORD;
inline constexpr NET_API_STATUS NERR_Success = 0;
inline constexpr NET_API_STATUS ERROR_INVALID_LEVEL = 124;

struct WKSTA_INFO_100 {
  DWORD wki100_platform_id;
  LPWSTR wki100_computername;
  LPWSTR wki100_langroup;
  DWORD wki100_ver_major;
  DWORD wki100_ver_minor;
};
inline constexpr DWORD PLATFORM_ID_NT = 500;

enum NETSETUP_JOIN_STATUS {
  NetSetupUnknownStatus = 0,
  NetSetupUnjoined = 1,
  NetSetupWorkgroupName = 2,
  NetSetupDomainName = 3,
};

enum DSREG_JOIN_TYPE { DSREG_UNKNOWN_JOIN = 0, DSREG_DEVICE_JOIN = 1, DSREG_WORKPLACE_JOIN = 2 };
struct DSREG_JOIN_INFO {
  DWORD joinType;
  LPWSTR pszDeviceId;
  LPWSTR pszTenantId;
};
using PDSREG_JOIN_INFO = DSREG_JOIN_INFO*;

extern "C" {
// Level 100 only; the record is freed with NetApiBufferFree.
VDQX_PLATFORM_API NET_API_STATUS NetWkstaGetInfo(LPWSTR serverName, DWORD level, LPBYTE* buffer);
VDQX_PLATFORM_API NET_API_STATUS NetApiBufferFree(LPVOID buffer);
// The name is freed with NetApiBufferFree.
VDQX_PLATFORM_API NET_API_STATUS NetGetJoinInformation(LPCWSTR server, LPWSTR* name, NETSETUP_JOIN_STATUS* status);
// S_OK with a null record when the device has no cloud join; freed with NetFreeAadJoinInformation.
VDQX_PLATFORM_API HRESULT NetGetAadJoinInformation(LPCWSTR tenantId, PDSREG_JOIN_INFO* joinInfo);
VDQX_PLATFORM_API void NetFreeAadJoinInformation(PDSREG_JOIN_INFO joinInfo);
}
