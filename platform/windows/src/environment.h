#pragma once
// The environment as Windows programs see it: the machine's own variables (SystemRoot, ProgramFiles, USERPROFILE,
// TEMP...) first, then those of the Linux process. Names compare without regard to case.

#include <optional>
#include <string>
#include <string_view>

namespace win32::detail {

std::optional<std::u16string> EnvironmentVariable(std::u16string_view name);
// Replaces each %NAME% that is set; an unknown %NAME% stays as it is.
std::u16string ExpandEnvironment(std::u16string_view text);

// Machine paths that several parts use.
std::u16string UserProfileFolder();  // C:\Users\<user>
std::u16string TempFolder();         // C:\Users\<user>\AppData\Local\Temp

}  // namespace win32::detail
