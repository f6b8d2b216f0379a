#pragma once
// Names that the registry and the parts that describe the machine in it share.

namespace win32::detail::registry {

// The stored roots; HKEY_CURRENT_USER is HKEY_USERS\<the user's SID> and HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
inline constexpr char16_t kLocalMachineRoot[] = u"HKEY_LOCAL_MACHINE";
inline constexpr char16_t kUsersRoot[] = u"HKEY_USERS";

inline constexpr char16_t kSoftware[] = u"SOFTWARE";
inline constexpr char16_t kWow64Node[] = u"WOW6432Node";
inline constexpr char16_t kCurrentVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr char16_t kCurrentVersion32Key[] = u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion";

}  // namespace win32::detail::registry
