#pragma once
// The utility library's process-wide constants, built once when the module loads.

#include <array>
#include <string>

namespace OrvaneUtility {

// The 94 printable characters from "!" to "~", in ascending order; the client identifier mixes with them.
const std::string& ClientIdAlphabet();
// Builds the characters with the codes first to last inclusive.
std::string AlphabetRange(int first, int last);

inline constexpr const char* kFallbackClientId = "A0B0AF95-B63E-4250-9687-C65BCB0C88B6";
// The member of the client-information file that names its format.
extern const std::string kClientInfoVersionKey;

// The companion programs of the client, relative to its install folder, in the order they are checked.
inline constexpr std::array<const char16_t*, 6> kCompanionPrograms = {
    u"Fennory\\OrvaneFennory.exe",        u"YRA Client\\Preferences.exe",  u"SelfService\\SelfServicePrompt.exe",
    u"SelfService\\SelfServiceClean.exe", u"YRA Client\\ConfigWizard.exe", u"YRA Client\\Diagnostics\\DiagTool.exe",
};

}  // namespace OrvaneUtility
