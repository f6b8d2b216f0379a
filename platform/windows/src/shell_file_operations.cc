/*
 * Carries out shell delete requests on a list of paths, either removing each item or moving it to
 * the recycle bin. SHFileOperationW walks the list, and DeleteOne maps each path to the host and
 * picks the way. Other operations are refused.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "injected_failure.h"
#include "win32/files.h"
#include "win32/shell.h"

namespace {

constexpr int kNoSuchFile = 2;           // ERROR_FILE_NOT_FOUND
constexpr int kInvalidOperation = 0x78;  // DE_ACCESSDENIEDSRC-like: the operation cannot be done
constexpr const char16_t* kRecycleBin = u"C:\\$Recycle.Bin";

// Moves a file or folder into the machine's recycle bin under a name of its own.
bool Recycle(const std::filesystem::path& item) {
  const std::string bin = win32::HostPath(kRecycleBin);
  if (bin.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(bin, error);
  // Separates items of the same name that get the same time stamp in this process: a.txt at stamp
  // 500 becomes a.txt.500.0, then a.txt.500.1.
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path target =
      std::filesystem::path(bin) /
      (item.filename().string() + "." + std::to_string(stamp) + "." + std::to_string(counter.fetch_add(1)));
  std::filesystem::rename(item, target, error);
  return !error;
}

int DeleteOne(const char16_t* path, bool toRecycleBin) {
  const std::string host = win32::HostPath(path);
  if (host.empty()) return kNoSuchFile;
  std::error_code error;
  // Looks at a link itself, so a link whose target is gone can still be deleted.
  const auto status = std::filesystem::symlink_status(host, error);
  if (error || !std::filesystem::exists(status)) return kNoSuchFile;
  if (toRecycleBin) return Recycle(host) ? 0 : kInvalidOperation;
  // remove_all removes a link itself, never what it points at.
  std::filesystem::remove_all(host, error);
  return error ? kInvalidOperation : 0;
}

}  // namespace

extern "C" {

int SHFileOperationW(LPSHFILEOPSTRUCTW operation) {
  if (!operation || !operation->pFrom) return kInvalidOperation;
  operation->fAnyOperationsAborted = FALSE;
  DWORD injected = 0;
  if (win32::detail::CallFails("SHFileOperationW", injected))
    return static_cast<int>(injected ? injected : kInvalidOperation);
  if (operation->wFunc != FO_DELETE) return kInvalidOperation;
  const bool toRecycleBin = (operation->fFlags & FOF_ALLOWUNDO) != 0;
  int result = 0;
  // Names end in a null and an empty name ends the list: in "A\0BC\0\0" the path starts at 0, then
  // 2, and stops at 5.
  for (const char16_t* path = operation->pFrom; *path; path += std::char_traits<char16_t>::length(path) + 1) {
    const int status = DeleteOne(path, toRecycleBin);
    // Later paths are still tried after a failure, and the last failure is returned.
    if (status != 0) result = status;
  }
  return result;
}

}  // extern "C"
