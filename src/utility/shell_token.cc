#include "utility/shell_token.h"

#include <string_view>

#include "utility/wrapped_handles.h"

namespace OrvaneUtility {

namespace {

constexpr DWORD kProcessEntrySize = sizeof(PROCESSENTRY32W);
static_assert(kProcessEntrySize == 568);

bool IsShellName(const char16_t* name) {
  static constexpr std::u16string_view kShell = u"explorer.exe";
  const std::u16string_view candidate(name);
  if (candidate.size() != kShell.size()) return false;
  for (size_t i = 0; i < kShell.size(); ++i) {
    const char16_t c = candidate[i] >= u'A' && candidate[i] <= u'Z' ? candidate[i] - u'A' + u'a' : candidate[i];
    if (c != kShell[i]) return false;
  }
  return true;
}

}  // namespace

bool ForEachShellProcess(IOvnSecurityTokenApiWrapper& api, const std::function<bool(DWORD)>& visit) {
  const HANDLE snapshot = api.CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (!snapshot || snapshot == INVALID_HANDLE_VALUE) return false;
  const WrappedHandle closer(api, snapshot);
  PROCESSENTRY32W entry{};
  entry.dwSize = kProcessEntrySize;
  if (!api.Process32FirstW(snapshot, &entry)) return false;
  do {
    entry.szExeFile[MAX_PATH - 1] = u'\0';
    if (IsShellName(entry.szExeFile) && !visit(entry.th32ProcessID)) break;
  } while (api.Process32NextW(snapshot, &entry));
  return true;
}

win32::UniqueHandle OpenShellProcessToken(IOvnSecurityTokenApiWrapper& api, DWORD processId) {
  const WrappedHandle process(api, api.OpenProcess(PROCESS_QUERY_INFORMATION, TRUE, processId));
  if (!process.get()) {
    api.GetLastError();
    return {};
  }
  HANDLE token = nullptr;
  if (!api.OpenProcessToken(process.get(), kShellTokenAccess, &token)) {
    api.GetLastError();
    token = nullptr;
  }
  return win32::UniqueHandle(token);
}

win32::UniqueHandle FindSessionShellToken(IOvnSecurityTokenApiWrapper& api, DWORD sessionId) {
  if (sessionId == kAnySession && !ProcessIdToSessionId(GetCurrentProcessId(), &sessionId)) return {};
  DWORD shell = 0;
  bool found = false;
  ForEachShellProcess(api, [&](DWORD processId) {
    DWORD session = kAnySession;
    if (ProcessIdToSessionId(processId, &session) && session == sessionId) {
      shell = processId;
      found = true;
      return false;
    }
    return true;
  });
  return found ? OpenShellProcessToken(api, shell) : win32::UniqueHandle();
}

}  // namespace OrvaneUtility
