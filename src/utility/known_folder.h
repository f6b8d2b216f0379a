#pragma once
// The special folders of the machine and of the user that the calling thread acts as.

#include <string>

namespace OrvaneUtility {

inline constexpr int kLocalAppDataFolder = 0x1C;   // CSIDL_LOCAL_APPDATA
inline constexpr int kCommonAppDataFolder = 0x23;  // CSIDL_COMMON_APPDATA
inline constexpr int kProgramFilesFolder = 0x26;   // CSIDL_PROGRAM_FILES

// The folder's path without a trailing separator, or empty when it cannot be resolved (callers then fail rather
// than use a path relative to somewhere else).
std::u16string KnownFolderPath(int folder);

}  // namespace OrvaneUtility
