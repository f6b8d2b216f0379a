#include <string>

#include "injected_failure.h"
#include "win32/files.h"
#include "win32/known_folders.h"
#include "win32/security.h"

namespace {

constexpr int kFolderIdMask = 0xFF;

// The folder's machine path, or empty for a folder the machine does not know.
std::u16string FolderPath(int folder) {
  const std::u16string profile = u"C:\\Users\\" + win32::CurrentThreadUser().name;
  switch (folder & kFolderIdMask) {
    case CSIDL_PROGRAM_FILES:
      return u"C:\\Program Files";
    case CSIDL_COMMON_APPDATA:
      return u"C:\\ProgramData";
    case CSIDL_LOCAL_APPDATA:
      return profile + u"\\AppData\\Local";
    case CSIDL_APPDATA:
      return profile + u"\\AppData\\Roaming";
    default:
      return {};
  }
}

// Creates the folder and the folders above it.
void CreateFolders(const std::u16string& path) {
  for (size_t separator = path.find(u'\\', 3);; separator = path.find(u'\\', separator + 1)) {
    CreateDirectoryW(path.substr(0, separator).c_str(), nullptr);
    if (separator == std::u16string::npos) break;
  }
}

// The special folders exist on every machine, as they would after a logon: each is made when first asked for.
HRESULT Resolve(int folder, std::u16string& path) {
  DWORD error = 0;
  if (win32::detail::CallFails("SHGetFolderPathW", error))
    return HRESULT_FROM_WIN32(error ? error : ERROR_PATH_NOT_FOUND);
  path = FolderPath(folder);
  if (path.empty()) return E_INVALIDARG;
  CreateFolders(path);
  return S_OK;
}

}  // namespace

extern "C" {

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = u'\0';
  std::u16string resolved;
  const HRESULT result = Resolve(folder, resolved);
  if (FAILED(result)) return result;
  if (resolved.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  resolved.copy(path, resolved.size());
  path[resolved.size()] = u'\0';
  return S_OK;
}

}  // extern "C"
