#include "win32/interprocess_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "injected_failure.h"

namespace win32 {

namespace {

constexpr const char* kMemoryFileSystem = "/dev/shm";
constexpr mode_t kPrivateDirectory = 0700;

// Makes one level, or accepts one that exists as a directory of this user that nobody else may enter.
bool MakePrivateLevel(const std::string& path) {
  if (::mkdir(path.c_str(), kPrivateDirectory) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  return (info.st_mode & 077) == 0 || ::chmod(path.c_str(), kPrivateDirectory) == 0;
}

}  // namespace

std::string InterprocessDirectory(std::string_view windowsDirectory) {
  // A test stands for a level that exists but cannot be made private (another user's, or not a directory).
  if (detail::CallFails("InterprocessDirectory")) return {};
  if (windowsDirectory.size() < 2 || windowsDirectory[1] != ':' || !std::isalpha(windowsDirectory[0])) return {};
  std::string path = std::string(kMemoryFileSystem) + "/vdqx-" + std::to_string(::getuid());
  if (!MakePrivateLevel(path)) return {};
  path += '/';
  path += static_cast<char>(std::tolower(windowsDirectory[0]));
  if (!MakePrivateLevel(path)) return {};

  std::string_view rest = windowsDirectory.substr(2);
  while (!rest.empty()) {
    const size_t separator = rest.find_first_of("\\/");
    const std::string_view level = rest.substr(0, separator);
    rest = separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 1);
    if (level.empty() || level == ".") continue;
    if (level == "..") return {};
    path += '/';
    path += level;
    if (!MakePrivateLevel(path)) return {};
  }
  return path;
}

bool InterprocessSpaceAvailable(const std::string& nativeDirectory, uint64_t bytes) {
  struct statvfs info {};
  if (::statvfs(nativeDirectory.c_str(), &info) != 0) return false;
  const uint64_t available = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  return bytes <= available;
}

bool BackInterprocessObject(const std::string& nativePath) {
  const int fd = ::open(nativePath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool backed = ::fstat(fd, &info) == 0;
  if (backed && info.st_size > 0) backed = ::posix_fallocate(fd, 0, info.st_size) == 0;
  ::close(fd);
  return backed;
}

std::vector<std::string> InterprocessObjectNames(const std::string& nativeDirectory) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(nativeDirectory.c_str());
  if (!directory) return names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  return names;
}

}  // namespace win32
