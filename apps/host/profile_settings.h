#pragma once
// The profile settings that the driver reads, as --set gives them: a key that the driver never asks for, or a
// value that it would not read, is refused instead of left silently unused.

#include <string>
#include <string_view>

namespace host {

enum class SettingKind { kInteger, kBoolean };

struct ProfileSetting {
  std::string_view section;
  std::string_view key;
  SettingKind kind;
};

// Every setting that the driver reads, in the order of docs/settings.md.
inline constexpr ProfileSetting kDriverSettings[] = {
    {"Quillex3.0", "WindowsCache", SettingKind::kInteger},
    {"Quillex3.0", "Qx2CachePower", SettingKind::kInteger},
    {"Quillex3.0", "QxTotalOssSizePowerOf2", SettingKind::kInteger},
    {"Quillex3.0", "QX2StopwatchScale", SettingKind::kInteger},
    {"Quillex3.0", "EnableAtomicDisplay", SettingKind::kBoolean},
    {"Quillex3.0", "PreferredH264Profiles", SettingKind::kInteger},
    {"Quillex3.0", "Qx2IgnoreParsingErrors", SettingKind::kBoolean},
    {"Quillex3.0", "Qx2IgnoreValidationErrors", SettingKind::kBoolean},
    {"Quillex3.0", "Qx2IgnoreExecutionErrors", SettingKind::kBoolean},
    {"Quillex3.0", "HBCCapMB", SettingKind::kInteger},
    {"Quillex3.0", "EnableFpsLimit", SettingKind::kBoolean},
    {"Quillex3.0", "ConvertMonoCursorToColor", SettingKind::kBoolean},
    {"Quillex3.0", "ForceFrameAckSubchannel", SettingKind::kInteger},
    {"Server", "EnableOSS", SettingKind::kBoolean},
    {"Server", "WardvaleScreenCapture", SettingKind::kBoolean},
    {"PKClient", "DeferredUpdateMode", SettingKind::kBoolean},
    {"PKClient", "PreferredLaunchMonitor", SettingKind::kInteger},
    {"PKClient", "PreferredGraphicsMode", SettingKind::kInteger},
};

// Why "SECTION:KEY=VALUE" is not a setting that the driver takes (no section, key or '=', a key that the driver
// does not read, a value that does not read as the setting's kind or fit 32 bits), or empty when it is one.
// Sections and keys are compared without regard to case, as the profile compares them.
std::string RefusedSetting(std::string_view assignment);

}  // namespace host
