#include "utility/known_folder.h"

#include "win32/known_folders.h"

namespace OrvaneUtility {

std::u16string KnownFolderPath(int folder) {
  char16_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  path[MAX_PATH - 1] = u'\0';
  return path;
}

}  // namespace OrvaneUtility
