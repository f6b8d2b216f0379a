/*
 * Checks one command-line assignment against the table of driver settings and returns the reason
 * to refuse it, or an empty string when it can be used. The text is split first, section and key
 * are then looked up without regard to case, and the value is parsed last, by the kind of the
 * setting found; nothing is stored here.
 */
#include "profile_settings.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>

#include "engine/profile.h"

namespace host {

namespace {

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower is undefined for a negative char other than EOF.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

const ProfileSetting* FindSetting(std::string_view section, std::string_view key) {
  for (const ProfileSetting& setting : kDriverSettings)
    if (SameText(setting.section, section) && SameText(setting.key, key)) return &setting;
  return nullptr;
}

// The driver reads integers as 32 bits, signed or not: 0xFFFFFFFF and -1 are both the same value to it.
bool FitsThirtyTwoBits(int64_t value) {
  // The comparison runs in 64 bits, so -2147483648 and 4294967295 both pass while 4294967296 does
  // not.
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<uint32_t>::max();
}

}  // namespace

std::string RefusedSetting(std::string_view assignment) {
  const std::optional<engine::Profile::Assignment> parts = engine::Profile::SplitAssignment(assignment);
  if (!parts) return "--set wants SECTION:KEY=VALUE, not " + std::string(assignment);
  const auto [section, key, value] = *parts;
  const ProfileSetting* setting = FindSetting(section, key);
  if (!setting)
    return "--set " + std::string(assignment) + ": the driver has no setting " + std::string(section) + ":" +
           std::string(key) + " (docs/settings.md lists them)";
  if (setting->kind == SettingKind::kBoolean && !engine::Profile::ReadBoolean(value))
    return "--set " + std::string(assignment) + ": " + std::string(setting->key) +
           " wants a boolean (1, 0, true, false, on, off, yes, no)";
  if (setting->kind == SettingKind::kInteger) {
    const std::optional<int64_t> number = engine::Profile::ReadInteger(value);
    if (!number || !FitsThirtyTwoBits(*number))
      return "--set " + std::string(assignment) + ": " + std::string(setting->key) +
             " wants a 32-bit integer (decimal, or hexadecimal after 0x)";
  }
  // A setting of any other kind gets here with its value unchecked.
  return {};
}

}  // namespace host
