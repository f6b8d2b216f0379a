#include "utility/file_util.h"

#include <string_view>

#include "utility/debug_log.h"
#include "utility/oha_helper.h"
#include "win32/file_links.h"
#include "win32/files.h"
#include "win32/time.h"

namespace OrvaneUtility {

namespace {

constexpr DWORD kNoMoreFiles = 18;  // ERROR_NO_MORE_FILES
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kMinutesPerHour = 60;
constexpr int64_t kHoursPerDay = 24;

bool IsDotEntry(const char16_t* name) {
  const std::u16string_view entry(name);
  return entry == u"." || entry == u"..";
}

// Closes a search once.
struct FindHandle {
  HANDLE handle;
  explicit FindHandle(HANDLE h) : handle(h) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (*this) FindClose(handle);
  }
  explicit operator bool() const { return handle && handle != INVALID_HANDLE_VALUE; }
};

int64_t NowUnixSeconds(OHAHelper& helper) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return helper.FileTimeToUnixSeconds(&ticks);
}

}  // namespace

DWORD FileUtil::PurgeFolder(const std::u16string& folder, int32_t days, int32_t hours, int32_t minutes,
                            int32_t seconds) {
  if (folder.empty() || !PathFileExistsW(folder.c_str())) return kPurgeFailed;
  // In 64 bits no limit of 32-bit parts can overflow.
  const int64_t limit =
      ((static_cast<int64_t>(hours) + kHoursPerDay * days) * kMinutesPerHour + minutes) * kSecondsPerMinute + seconds;
  OHAHelper helper;
  return PurgeTree(folder, folder, limit, NowUnixSeconds(helper));
}

DWORD FileUtil::PurgeTree(const std::u16string& folder, const std::u16string& root, int64_t limitSeconds, int64_t now) {
  DWORD result = kPurgeFailed;
  WIN32_FIND_DATAW found{};
  const FindHandle search(FindFirstFileW((folder + u"\\*").c_str(), &found));
  if (search) {
    OHAHelper helper;
    do {
      if (IsDotEntry(found.cFileName)) continue;
      const std::u16string path = folder + u"\\" + found.cFileName;
      const DWORD attributes = found.dwFileAttributes;
      const bool isLink = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
      const DWORD target = GetFileAttributesW(path.c_str());
      if (!isLink && target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY)) {
        const uint64_t accessed =
            (static_cast<uint64_t>(found.ftLastAccessTime.dwHighDateTime) << 32) | found.ftLastAccessTime.dwLowDateTime;
        if (now - helper.FileTimeToUnixSeconds(&accessed) > limitSeconds) PurgeTree(path, root, limitSeconds, now);
      } else if (isLink && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A link to a folder is removed as a link; what it points at stays.
        if (!RemoveDirectoryW(path.c_str()) && !DeleteFileW(path.c_str())) result = kPurgeDeleteFailed;
      } else if (!DeleteFileW(path.c_str())) {
        result = kPurgeDeleteFailed;
      }
    } while (FindNextFileW(search.handle, &found));
  }
  if (folder != root && RemoveDirectoryW(folder.c_str())) result = kPurgeRemoved;
  return result;
}

std::list<std::u16string> FileUtil::EnumerateDirectories(const std::u16string& folder) {
  static constexpr const char* kFunction = "OrvaneUtility::FileUtil::EnumerateDirectories";
  std::list<std::u16string> directories;
  WIN32_FIND_DATAW found{};
  const FindHandle search(FindFirstFileW((folder + u"\\*").c_str(), &found));
  if (!search) {
    UtilDebugLogW(kFunction, __LINE__, u"FindFirstFile failed Error: %d\n", GetLastError());
    return directories;
  }
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDotEntry(found.cFileName)) continue;
    UtilDebugLogW(kFunction, __LINE__, u"Found directory: %s\n", (folder + u"\\" + found.cFileName).c_str());
    directories.emplace_back(found.cFileName);
  } while (FindNextFileW(search.handle, &found));
  const DWORD error = GetLastError();
  if (error != kNoMoreFiles) UtilDebugLogW(kFunction, __LINE__, u"FindNextFile failed Error: %d\n", error);
  return directories;
}

}  // namespace OrvaneUtility
