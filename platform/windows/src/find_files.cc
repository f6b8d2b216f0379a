// FindFirstFileW and FindNextFileW: the entries of one folder whose names match a pattern of * and ?, compared
// without regard to case. "." and ".." are listed as Windows lists them, except at a drive's root.

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "drive.h"
#include "handle_table.h"
#include "wide_text.h"
#include "win32/file_links.h"
#include "win32/files.h"

namespace win32::detail {

void FillAttributes(const struct stat& info, std::u16string_view name, WIN32_FILE_ATTRIBUTE_DATA& data);

namespace {

class FindObject final : public KernelObject {
 public:
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

bool Matches(std::u16string_view pattern, std::u16string_view name) {
  // Iterative wildcard match with one backtracking point for the last '*'.
  size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || text::FoldCase(pattern[p]) == text::FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool MakeEntry(const std::string& folder, const std::string& name, WIN32_FIND_DATAW& entry) {
  struct stat info {};
  if (::stat((folder + "/" + name).c_str(), &info) != 0) return false;
  const std::u16string wide = text::ToUtf16(name);
  if (wide.size() >= MAX_PATH) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  FillAttributes(info, wide, data);
  entry = {};
  entry.dwFileAttributes = data.dwFileAttributes;
  entry.ftCreationTime = data.ftCreationTime;
  entry.ftLastAccessTime = data.ftLastAccessTime;
  entry.ftLastWriteTime = data.ftLastWriteTime;
  entry.nFileSizeHigh = data.nFileSizeHigh;
  entry.nFileSizeLow = data.nFileSizeLow;
  // A link is listed as what it is, so that a walk can decide not to follow it out of the folder.
  struct stat own {};
  if (::lstat((folder + "/" + name).c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
    entry.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    entry.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
  }
  text::CopyTerminated(wide, entry.cFileName, MAX_PATH);
  return true;
}

}  // namespace
}  // namespace win32::detail

using namespace win32::detail;

extern "C" {

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  MachinePathParts parsed;
  DWORD error = ERROR_SUCCESS;
  if (!pattern || !found || !ParseMachinePath(win32::text::View(pattern), parsed, error, true)) {
    SetLastError(pattern && found ? error : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (parsed.parts.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string namePattern = parsed.parts.back();
  parsed.parts.pop_back();
  const bool atRoot = parsed.parts.empty();
  const std::string folder = HostPathOf(parsed);
  DIR* directory = ::opendir(folder.c_str());
  if (!directory) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>();
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (atRoot && (name == "." || name == "..")) continue;
    if (!Matches(namePattern, win32::text::ToUtf16(name))) continue;
    WIN32_FIND_DATAW data;
    if (MakeEntry(folder, name, data)) find->entries.push_back(data);
  }
  ::closedir(directory);
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *found = find->entries[find->next++];
  const HANDLE handle = InsertHandle(std::move(find));
  return handle ? handle : INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW found) {
  const auto object = Lookup<FindObject>(find);
  if (!object || !found) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (object->next >= object->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *found = object->entries[object->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (!Lookup<FindObject>(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return RemoveHandle(find) ? TRUE : FALSE;
}

}  // extern "C"
