#include "telemetry/library/analytics_install_folder.h"

#include <cctype>
#include <vector>

#include "win32/loader.h"
#include "win32/registry.h"

namespace Telemetry {

namespace {

constexpr const char* kInstallKey = "Software\\Orvane\\Install\\YRA Client";
constexpr const char* kInstallFolderValue = "InstallFolder";

std::string ReadFolderUnder(HKEY root, size_t bufferBytes) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, kInstallKey, 0, KEY_READ, &key) != static_cast<LSTATUS>(ERROR_SUCCESS)) return {};
  const win32::RegistryKey owner(key);
  std::vector<char> buffer(bufferBytes + 1, '\0');
  DWORD type = REG_NONE;
  DWORD bytes = static_cast<DWORD>(bufferBytes);
  const LSTATUS status =
      RegQueryValueExA(key, kInstallFolderValue, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &bytes);
  if (status != static_cast<LSTATUS>(ERROR_SUCCESS) || type != REG_SZ) return {};
  // The value need not carry its terminator; the extra byte of the buffer always ends the text.
  return std::string(buffer.data());
}

// The client is installed where its executable lies, with a separator at the end as the install folder has it.
std::string ApplicationFolder(size_t bufferBytes) {
  std::vector<char> path(kAnalyticsPathBytes + 1, '\0');
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), kAnalyticsPathBytes);
  if (length == 0 || length >= kAnalyticsPathBytes) return {};
  std::string folder(path.data(), length);
  const size_t cut = folder.find_last_of("\\/");
  if (cut == std::string::npos) return {};
  folder.resize(cut + 1);
  return folder.size() < bufferBytes ? folder : std::string();
}

}  // namespace

std::string ReadAnalyticsInstallFolder(size_t bufferBytes) {
  std::string folder = ReadFolderUnder(HKEY_LOCAL_MACHINE, bufferBytes);
  if (folder.empty()) folder = ReadFolderUnder(HKEY_CURRENT_USER, bufferBytes);
  if (folder.empty()) folder = ApplicationFolder(bufferBytes);
  return folder;
}

std::vector<std::string> AnalyticsFolderCandidates(const std::string& folder) {
  return {folder + "\\" + kAnalyticsLibraryFile, folder + "\\" + kAnalyticsLibraryInPelorin,
          folder + "\\..\\" + kAnalyticsLibraryInPelorin};
}

bool IsLoadableAnalyticsPath(const std::string& path) {
  if (path.size() >= kAnalyticsPathBytes) return false;
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     (path[2] == '\\' || path[2] == '/');
  const bool share = path.starts_with("\\\\");
  return drive || share;
}

}  // namespace Telemetry
