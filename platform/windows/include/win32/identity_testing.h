#pragma once
// For tests only: the identity facts of the machine that win32/machine_testing.h does not cover: who each process
// runs as (and so what its token says), the first disk's serial number, the machine's join state and the user's
// locale. Facts last until ResetIdentityFacts; IdentityFactsScope resets them at both ends of a test.

#include <string>

#include "win32/types.h"

namespace win32::testing {

// What the token of a process tells. Unset fields keep what Linux says (the process's user; elevated and an
// administrator only for root).
struct ProcessIdentity {
  std::u16string userName;   // empty: the Linux user
  std::u16string userSid;    // empty: the machine's SID for that user
  bool localSystem = false;  // the process runs as S-1-5-18
  bool elevated = false;
  DWORD elevationType = 1;  // TokenElevationTypeDefault; 3 (limited) has a linked full token
  bool administrator = false;
};
VDQX_PLATFORM_API void SetProcessIdentity(DWORD processId, const ProcessIdentity& identity);

// Processes that the test did not describe (other than this one) belong to another logon session: they run in the
// services' session 0 and their tokens cannot be opened. So a test sees only the shells it started, whatever else
// runs on the computer.
VDQX_PLATFORM_API void IsolateFromOtherProcesses();

VDQX_PLATFORM_API void SetDiskSerialNumber(const std::string& serial);  // empty: the disk has none
VDQX_PLATFORM_API void RemovePhysicalDrive();                           // "\\.\PhysicalDrive0" does not open

VDQX_PLATFORM_API void SetJoinState(const std::u16string& name, DWORD joinStatus, DWORD cloudJoinType);
VDQX_PLATFORM_API void SetUserLocale(const std::u16string& nation, const std::u16string& language);

VDQX_PLATFORM_API void ResetIdentityFacts();

class IdentityFactsScope {
 public:
  IdentityFactsScope() {
    ResetIdentityFacts();
    IsolateFromOtherProcesses();
  }
  ~IdentityFactsScope() { ResetIdentityFacts(); }
  IdentityFactsScope(const IdentityFactsScope&) = delete;
  IdentityFactsScope& operator=(const IdentityFactsScope&) = delete;
};

}  // namespace win32::testing
