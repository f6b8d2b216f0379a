#include <string_view>

#include "utility/file_operations.h"
#include "utility/oha_helper.h"
#include "utility/text_conversion.h"
#include "win32/loader.h"
#include "win32/shell.h"

namespace {
// The build-information file, relative to the install folder.
constexpr const char16_t* kBuildInformationFile = u"Pelorin\\BuildInfo.txt";
}  // namespace

std::string OHAHelper::ReadBuildInformation() {
  const std::u16string folder = GetInstallFolder();
  // Without an install folder the path would be relative to wherever the process runs: there is no file.
  if (folder.empty()) return {};
  const std::string path = NarrowByLowByte(folder + kBuildInformationFile);
  std::vector<uint8_t> bytes;
  FileOperations file;
  if (!file.ReadFile(path, std::ios_base::in, bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

bool OHAHelper::IsDevelopmentBuild() {
  const std::string text = ReadBuildInformation();
  for (const std::string_view word : {"feature", "bugfix", "master"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

std::string OHAHelper::GetModuleBaseName() {
  char16_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0) return {};
  const char16_t* name = PathFindFileNameW(path);
  const std::u16string base(name, static_cast<const char16_t*>(PathFindExtensionW(name)));
  const std::string narrow = ConvertWideToUtf8(base);
  return narrow.size() < length ? narrow : narrow.substr(0, length);
}
