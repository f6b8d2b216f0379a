#pragma once
// Where the analytics library is installed, and the paths under which both loaders look for it. A path is only ever
// loaded when it is absolute and fits a path buffer, so nothing is found relative to the current folder.

#include <cstddef>
#include <string>
#include <vector>

namespace Telemetry {

inline constexpr const char* kAnalyticsLibraryFile = "AnalyticsInterface.dll";
inline constexpr const char* kAnalyticsLibraryInPelorin = "Pelorin\\AnalyticsInterface.dll";
inline constexpr size_t kAnalyticsPathBytes = 260;

// The "InstallFolder" value under HKLM, else under HKCU, read into a buffer of `bufferBytes`. A machine without
// either has the client where its executable lies: then the executable's folder. Empty when nothing fits.
std::string ReadAnalyticsInstallFolder(size_t bufferBytes);

// The three places inside a given folder, in the order they are tried.
std::vector<std::string> AnalyticsFolderCandidates(const std::string& folder);

// An absolute machine path (drive letter or \\) that fits a path buffer with its terminator.
bool IsLoadableAnalyticsPath(const std::string& path);

}  // namespace Telemetry
