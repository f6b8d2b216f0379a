// The folder of the process's executable file, where the decoder probe finds its test files.

#include <algorithm>
#include <string>

#include "protocol/platform_layer.h"
#include "win32/loader.h"

std::string GetModuleDirectoryA() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string whole(path, std::min<DWORD>(length, MAX_PATH));
  const size_t separator = whole.find_last_of("\\/");
  return separator == std::string::npos ? whole : whole.substr(0, separator);
}
