#include <algorithm>
#include <vector>

#include "utility/library_constants.h"
#include "utility/oha_helper.h"
#include "win32/process_list.h"
#include "win32/shell.h"

namespace {

constexpr DWORD kMaxProcesses = 4096;
constexpr DWORD kLongPathLength = 4096;
constexpr DWORD kQueryAndRead = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;  // 0x410
constexpr const char16_t* kEngine = u"pkyra32.exe";
constexpr const char16_t* kBrowser = u"Browser\\Browser.exe";

std::u16string Lower(std::u16string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
  return text;
}

}  // namespace

bool OHAHelper::IsInstalledProcessRunning(const char16_t* relativePath, int32_t length) {
  if (!relativePath || length <= 0) return false;
  const std::u16string expected = Lower(GetInstallFolder() + std::u16string(relativePath, static_cast<size_t>(length)));
  std::vector<DWORD> processes(kMaxProcesses);
  DWORD bytes = 0;
  if (!EnumProcesses(processes.data(), kMaxProcesses * sizeof(DWORD), &bytes)) return false;
  processes.resize(std::min<DWORD>(bytes / sizeof(DWORD), kMaxProcesses));
  for (const DWORD processId : processes) {
    if (processId == 0) continue;
    const win32::UniqueHandle process(OpenProcess(kQueryAndRead, FALSE, processId));
    if (!process) continue;
    char16_t path[MAX_PATH] = {};
    const DWORD pathLength = GetModuleFileNameExW(process.get(), nullptr, path, MAX_PATH);
    if (pathLength == 0) continue;
    std::vector<char16_t> longPath(kLongPathLength, u'\0');
    const DWORD longLength = GetLongPathNameW(path, longPath.data(), kLongPathLength);
    if (longLength == 0 || longLength >= kLongPathLength) continue;
    if (Lower(std::u16string(longPath.data(), longLength)) == expected) return true;
  }
  return false;
}

bool OHAHelper::IsEngineRunning() {
  return IsInstalledProcessRunning(kEngine, static_cast<int32_t>(std::u16string_view(kEngine).size()));
}

bool OHAHelper::IsEngineOrBrowserRunning() {
  return IsEngineRunning() ||
         IsInstalledProcessRunning(kBrowser, static_cast<int32_t>(std::u16string_view(kBrowser).size()));
}

bool OHAHelper::IsAnyClientProcessRunning() {
  bool companionRunning = false;
  for (const char16_t* companion : OrvaneUtility::kCompanionPrograms)
    companionRunning =
        IsInstalledProcessRunning(companion, static_cast<int32_t>(std::u16string_view(companion).size())) ||
        companionRunning;
  return IsEngineOrBrowserRunning() || companionRunning;
}
