/*
 * Answers lookups of environment variables from a fixed table of machine variables, then from the
 * Linux process. EnvironmentVariable does the search, and both ExpandEnvironment and
 * GetEnvironmentVariableW go through it, so they agree on every name. Table values are functions
 * run at each lookup, and the ones for user folders are all built on UserProfileFolder.
 */
#include "environment.h"

#include <cstdlib>
#include <vector>

#include "wide_text.h"
#include "win32/machine.h"
#include "win32/process.h"

namespace win32::detail {
namespace {

// The value is a plain function pointer, so the table's lambdas cannot capture anything.
struct MachineVariable {
  std::u16string_view name;
  std::u16string (*value)();
};

std::u16string UserName() {
  return text::ToUtf16(ReadFact(Fact::kUserName));
}

const MachineVariable kMachineVariables[] = {
    {u"SystemDrive", [] { return std::u16string(u"C:"); }},
    {u"SystemRoot", [] { return std::u16string(u"C:\\Windows"); }},
    {u"windir", [] { return std::u16string(u"C:\\Windows"); }},
    {u"ProgramFiles", [] { return std::u16string(u"C:\\Program Files"); }},
    {u"ProgramFiles(x86)", [] { return std::u16string(u"C:\\Program Files (x86)"); }},
    {u"ProgramW6432", [] { return std::u16string(u"C:\\Program Files"); }},
    {u"CommonProgramFiles", [] { return std::u16string(u"C:\\Program Files\\Common Files"); }},
    {u"ProgramData", [] { return std::u16string(u"C:\\ProgramData"); }},
    {u"ALLUSERSPROFILE", [] { return std::u16string(u"C:\\ProgramData"); }},
    {u"PUBLIC", [] { return std::u16string(u"C:\\Users\\Public"); }},
    {u"USERPROFILE", [] { return UserProfileFolder(); }},
    {u"HOMEDRIVE", [] { return std::u16string(u"C:"); }},
    {u"HOMEPATH", [] { return UserProfileFolder().substr(2); }},
    {u"APPDATA", [] { return UserProfileFolder() + u"\\AppData\\Roaming"; }},
    {u"LOCALAPPDATA", [] { return UserProfileFolder() + u"\\AppData\\Local"; }},
    {u"TEMP", [] { return TempFolder(); }},
    {u"TMP", [] { return TempFolder(); }},
    {u"USERNAME", [] { return UserName(); }},
    {u"USERDOMAIN", [] { return text::ToUtf16(ReadFact(Fact::kUserDomain)); }},
    {u"COMPUTERNAME", [] { return text::ToUtf16(ReadFact(Fact::kComputerName)); }},
    {u"NUMBER_OF_PROCESSORS", [] { return text::ToUtf16(ReadFact(Fact::kProcessorCount)); }},
    {u"PROCESSOR_ARCHITECTURE", [] { return std::u16string(u"AMD64"); }},
    {u"OS", [] { return std::u16string(u"Windows_NT"); }},
};

}  // namespace

// HOMEPATH cuts the first two characters off this result to leave "\Users\...", so it has to begin
// with a drive letter and a colon.
std::u16string UserProfileFolder() {
  return u"C:\\Users\\" + UserName();
}

std::u16string TempFolder() {
  return UserProfileFolder() + u"\\AppData\\Local\\Temp";
}

// The table comes first, so a TEMP set in the Linux process does not replace the machine's. A
// variable that is set but empty gives an empty string, not nullopt.
std::optional<std::u16string> EnvironmentVariable(std::u16string_view name) {
  const std::u16string folded = text::FoldCase(name);
  for (const MachineVariable& variable : kMachineVariables) {
    if (text::FoldCase(variable.name) == folded) return variable.value();
  }
  // Linux names are case-sensitive; Windows programs spell them in any case, so look for the name as written and
  // then in upper case.
  if (const char* value = std::getenv(text::ToUtf8(name).c_str())) return text::ToUtf16(value);
  // Asking for "Path" tries "Path" and then "PATH".
  if (const char* value = std::getenv(text::ToUtf8(folded).c_str())) return text::ToUtf16(value);
  return std::nullopt;
}

// In "%a%TEMP%" with "a" unset, "%a" is copied and the search resumes at the second '%', so TEMP
// is still expanded. "%%" has no name between its signs and stays as it is. Inserted values are
// not searched again.
std::u16string ExpandEnvironment(std::u16string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(u'%', i);
    if (open == std::u16string_view::npos) break;
    const size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(text.substr(i, open - i));
    const auto value = close > open + 1 ? EnvironmentVariable(text.substr(open + 1, close - open - 1)) : std::nullopt;
    if (value) {
      out += *value;
      i = close + 1;
    } else {
      out.append(text.substr(open, close - open));  // keep "%NAME" and look again from the second '%'
      i = close;
    }
  }
  // Copies what follows the last expansion, including a '%' that has no partner.
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

}  // namespace win32::detail

extern "C" {

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD length) {
  const auto value = win32::detail::EnvironmentVariable(win32::text::View(name));
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // For the value "C:" a failed copy returns 3, the size needed with the terminator, while success
  // returns 2, the length without it.
  if (!win32::text::CopyTerminated(*value, buffer, length)) return static_cast<DWORD>(value->size() + 1);
  return static_cast<DWORD>(value->size());
}

}  // extern "C"
