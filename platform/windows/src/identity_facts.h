#pragma once
// The identity facts that tokens, the disk, the join state and the locale answer from: Linux's unless a test set
// them (win32/identity_testing.h). Private to the stand-in.

#include <optional>
#include <string>

#include "win32/identity_testing.h"

namespace win32::detail {

// Who the process runs as, with the test's overrides for it applied.
testing::ProcessIdentity IdentityOfProcess(DWORD processId);
// Whether a process belongs to a logon session of its own (see IsolateFromOtherProcesses).
bool IsForeignProcess(DWORD processId);
inline constexpr DWORD kServicesSession = 0;
std::optional<std::string> DiskSerialNumber();  // nullopt: the machine has no first disk
struct JoinFacts {
  std::u16string name;
  DWORD status;
  DWORD cloudJoinType;
};
JoinFacts JoinState();
struct LocaleFacts {
  std::u16string nation;    // "US"
  std::u16string language;  // "en-US"
};
LocaleFacts UserLocale();

}  // namespace win32::detail
