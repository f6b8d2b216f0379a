#pragma once
// Finding the interactive user's shell (explorer.exe) and its token: the one walk over the process snapshot that
// every token lookup of the library uses.

#include <functional>

#include "utility/system_api_wrappers.h"
#include "win32/handles.h"

namespace OrvaneUtility {

inline constexpr DWORD kAnySession = 0xFFFFFFFF;
inline constexpr DWORD kShellTokenAccess = TOKEN_QUERY | TOKEN_DUPLICATE;

// Calls visit with the id of every explorer.exe (name compared without regard to case), in snapshot order, until
// visit returns false. False when the snapshot or its first entry cannot be had. The snapshot is always closed.
bool ForEachShellProcess(IOvnSecurityTokenApiWrapper& api, const std::function<bool(DWORD processId)>& visit);

// The token (query and duplicate) of one process, or empty; the process handle is closed.
win32::UniqueHandle OpenShellProcessToken(IOvnSecurityTokenApiWrapper& api, DWORD processId);

// The token of the first shell in the given session (kAnySession: the caller's own), or empty.
win32::UniqueHandle FindSessionShellToken(IOvnSecurityTokenApiWrapper& api, DWORD sessionId);

}  // namespace OrvaneUtility
