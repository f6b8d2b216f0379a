/*
 * Carries out Windows file calls with Linux ones. A path goes through HostPath, which parses it
 * and finds the Linux name, and a failed call turns its errno into a Windows error through
 * ErrorFor or ErrorOfErrno. CreateFileW wraps the descriptor in a FileObject behind a handle;
 * ReadFile, WriteFile and GetFileSizeEx look that object up again and work on the descriptor, not
 * on the path. Failures are reported through the thread's last error, so a helper that has set it
 * must be followed by a plain return.
 */
#include "win32/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "drive.h"
#include "environment.h"
#include "handle_table.h"
#include "injected_failure.h"
#include "wide_text.h"
#include "win32/file_links.h"
#include "win32/storage.h"

namespace win32::detail {
namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kNewFolderMode = 0755;
// FILE_APPEND_DATA counts as writing, so a request for it alone opens the file for writing;
// CreateFileW then adds O_APPEND.
constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kReadRights = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA | GENERIC_EXECUTE;
// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;

// An open file: a Linux descriptor owned by the handle table.
class FileObject final : public KernelObject {
 public:
  // Takes over `fd`: the destructor closes it, so the caller must not. The path is kept for the
  // removal on close.
  FileObject(int fd, std::string path, bool deleteOnClose)
      : fd_(fd), path_(std::move(path)), deleteOnClose_(deleteOnClose) {}
  ~FileObject() override {
    ::close(fd_);
    if (deleteOnClose_) ::unlink(path_.c_str());
  }
  const int fd_;
  const std::string path_;
  const bool deleteOnClose_;
};

// Returns false so that a BOOL function can set the error and leave in one statement.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// The Linux path of a machine path, or empty with the last error set.
std::string HostPath(LPCWSTR path) {
  MachinePathParts parsed;
  DWORD error = ERROR_SUCCESS;
  // A null path is turned away before it is parsed and has its own error, since the parser has not
  // set one.
  if (!path || !ParseMachinePath(text::View(path), parsed, error)) {
    SetLastError(path ? error : ERROR_INVALID_PARAMETER);
    return {};
  }
  return HostPathOf(parsed);
}

// ENOENT means the file when its folder exists, the path otherwise.
DWORD MissingError(const std::string& path) {
  // For /d/a/f, ERROR_FILE_NOT_FOUND when /d/a exists and ERROR_PATH_NOT_FOUND when it does not.
  struct stat info {};
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return ::stat(folder.c_str(), &info) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Takes the errno by value because the stat in MissingError can overwrite the global one.
DWORD ErrorFor(int error, const std::string& path) {
  return error == ENOENT ? MissingError(path) : ErrorOfErrno(error);
}

// One second and 500 nanoseconds after 1970 give the epoch constant plus 10000005. The seconds are
// widened before they are multiplied, and the sum is split into its low and high 32 bits. Times
// before 1970 have negative seconds and so fall below the constant.
FILETIME ToFileTime(const timespec& time) {
  const auto value =
      static_cast<uint64_t>(kFileTimeUnixEpoch + static_cast<int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100);
  return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

}  // namespace

void FillAttributes(const struct stat& info, std::u16string_view name, WIN32_FILE_ATTRIBUTE_DATA& data) {
  data = {};
  data.dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  // Read-only follows the owner's write bit, whoever the process runs as.
  if (!(info.st_mode & S_IWUSR)) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  // Dot files count as hidden, but not "." and "..", which stand for folders themselves.
  if (!name.empty() && name.front() == u'.' && name != u"." && name != u"..")
    data.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
  // stat carries no birth time, so the time of the last inode change stands in for it.
  data.ftCreationTime = ToFileTime(info.st_ctim);
  data.ftLastAccessTime = ToFileTime(info.st_atim);
  data.ftLastWriteTime = ToFileTime(info.st_mtim);
  const auto size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  // A file of 5368709120 bytes gives 1 in the high half and 1073741824 in the low half. Folders
  // report zero.
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size);
}

}  // namespace win32::detail

using namespace win32::detail;
namespace text = win32::text;

namespace win32 {

std::string HostPath(const char16_t* path) {
  // The qualifier is needed: without it the name would find this function again and recurse. On
  // failure the result is empty and the last error is set.
  return detail::HostPath(path);
}

std::u16string MachinePath(const std::string& hostPath) {
  return MachinePathOf(hostPath);
}

}  // namespace win32

extern "C" {

HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
  if (CallFails("CreateFileW")) return INVALID_HANDLE_VALUE;
  // Device paths are taken out first because ParseMachinePath refuses a path that begins with two
  // separators.
  if (win32::IsDevicePath(path)) {
    const HANDLE device = win32::OpenStorageDevice(path);
    return device ? device : INVALID_HANDLE_VALUE;
  }
  const std::string host = HostPath(path);
  if (host.empty()) return INVALID_HANDLE_VALUE;
  const bool write = desiredAccess & kWriteRights;
  // A request with neither right, such as an access of 0, opens for reading, because a Linux
  // descriptor needs some mode. GENERIC_WRITE alone gives O_WRONLY, and with GENERIC_READ it gives
  // O_RDWR.
  const bool read = (desiredAccess & kReadRights) || !write;
  int flags = O_CLOEXEC | (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY);
  // Only a request limited to appending gets O_APPEND, which sends each write to the end of the
  // file. With a full write right the file position decides.
  if ((desiredAccess & FILE_APPEND_DATA) && !(desiredAccess & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL)))
    flags |= O_APPEND;
  switch (creationDisposition) {
    case CREATE_NEW:
      // O_EXCL makes the test for an existing file and the creation one step, so of two callers
      // only one succeeds.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      // Cutting a file to nothing needs a write right, so the request is refused before the file
      // is touched.
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  struct stat before {};
  // Has to be asked before the open, which may create the file and hide the difference. The answer
  // also serves the last error set on success.
  const bool existed = ::stat(host.c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) {
    // A folder opens only for its attributes, with backup semantics, as on Windows.
    if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || write) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    // Replaces the flags built so far. O_DIRECTORY makes the open fail if something other than a
    // folder has taken the path since the stat.
    flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  }
  // A link at the path is not followed: the open fails rather than reach what the link names.
  if (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) flags |= O_NOFOLLOW;
  const int fd = ::open(host.c_str(), flags, kNewFileMode);
  if (fd < 0) {
    SetLastError(ErrorFor(errno, host));
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle =
      InsertHandle(std::make_shared<FileObject>(fd, host, flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE));
  // The descriptor already belongs to the FileObject, so it is not closed here.
  if (!handle) return INVALID_HANDLE_VALUE;
  // Success says whether an existing file was opened where one may have been made.
  const bool mayCreate = creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
  // Set on success too, so that an error left by an earlier call is not mistaken for this one's.
  SetLastError(mayCreate && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE CreateFileA(LPCSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  const std::u16string wide = text::FromAnsi(path ? path : "");
  // A null path is passed on as null and not as an empty string, so both forms of the call treat
  // it alike.
  return CreateFileW(path ? wide.c_str() : nullptr, desiredAccess, shareMode, security, creationDisposition,
                     flagsAndAttributes, templateFile);
}

// Reads on from the descriptor's current position, which moves with each call. The count is
// cleared first, so a failed call leaves 0 in it.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  if (bytesRead) *bytesRead = 0;
  if (overlapped) return Fail(ERROR_NOT_SUPPORTED);  // no handle here is opened for overlapped work
  const auto object = Lookup<FileObject>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  if (!buffer && bytesToRead) return Fail(ERROR_INVALID_PARAMETER);
  if (CallFails("ReadFile")) return FALSE;
  size_t done = 0;
  // read may return less than was asked: of 100 bytes it can give 60 and then 40, so the loop goes
  // on until the buffer is full or the file ends.
  while (done < bytesToRead) {
    const ssize_t got = ::read(object->fd_, static_cast<char*>(buffer) + done, bytesToRead - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(ErrorOfErrno(errno));
    if (got == 0) break;  // end of file: success with fewer bytes
    done += static_cast<size_t>(got);
  }
  if (bytesRead) *bytesRead = static_cast<DWORD>(done);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  if (overlapped) return Fail(ERROR_NOT_SUPPORTED);
  const auto object = Lookup<FileObject>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  if (!buffer && bytesToWrite) return Fail(ERROR_INVALID_PARAMETER);
  if (CallFails("WriteFile")) return FALSE;
  size_t done = 0;
  while (done < bytesToWrite) {
    const ssize_t put = ::write(object->fd_, static_cast<const char*>(buffer) + done, bytesToWrite - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      // Part of the data may already be in the file when a later write fails, so the caller is
      // told how much.
      if (bytesWritten) *bytesWritten = static_cast<DWORD>(done);
      return Fail(ErrorOfErrno(errno));
    }
    done += static_cast<size_t>(put);
  }
  if (bytesWritten) *bytesWritten = static_cast<DWORD>(done);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  const auto object = Lookup<FileObject>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  struct stat info {};
  // Asks the descriptor, so the answer holds even after the file has been renamed or removed.
  if (::fstat(object->fd_, &info) != 0) return Fail(ErrorOfErrno(errno));
  size->QuadPart = info.st_size;
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (CallFails("DeleteFileW")) return FALSE;
  const std::string host = HostPath(path);
  if (host.empty()) return FALSE;
  struct stat info {};
  // lstat looks at the name itself, so a link to a folder is removed as a link, while a real
  // folder is refused.
  if (::lstat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (::unlink(host.c_str()) != 0) return Fail(ErrorFor(errno, host));
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR replacement, DWORD flags) {
  const std::string from = HostPath(existing);
  if (from.empty()) return FALSE;
  const std::string to = HostPath(replacement);
  if (to.empty()) return FALSE;
  struct stat info {};
  // rename replaces an existing target without asking, so the target has to be looked for first.
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::lstat(to.c_str(), &info) == 0) return Fail(ERROR_ALREADY_EXISTS);
  if (::rename(from.c_str(), to.c_str()) == 0) return TRUE;
  // EXDEV means the two paths are on different file systems, where rename cannot work. A copy is
  // made only if the caller allowed it.
  if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED)) return Fail(ErrorFor(errno, from));
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  // The source is removed only after the copy has succeeded, so a failed copy does not lose it. If
  // the removal fails, both files remain.
  if (error || ::unlink(from.c_str()) != 0) return Fail(ERROR_ACCESS_DENIED);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES /*security*/) {
  if (CallFails("CreateDirectoryW")) return FALSE;
  const std::string host = HostPath(path);
  if (host.empty()) return FALSE;
  // mkdir makes one level only, so ENOENT means a missing parent and becomes the path error.
  // EEXIST gets ERROR_ALREADY_EXISTS here, where ErrorOfErrno would give ERROR_FILE_EXISTS.
  if (::mkdir(host.c_str(), kNewFolderMode) != 0)
    return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorOfErrno(errno));
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  const std::string host = HostPath(path);
  if (host.empty()) return FALSE;
  MachinePathParts parsed;
  DWORD error = 0;
  // HostPath has already parsed this path with success, so the result needs no test. The parts are
  // wanted because "C:\a\.." is also the root.
  ParseMachinePath(text::View(path), parsed, error);
  if (parsed.parts.empty()) return Fail(ERROR_ACCESS_DENIED);  // a drive's root stays
  // rmdir takes only an empty folder; otherwise the caller gets ERROR_DIR_NOT_EMPTY.
  if (::rmdir(host.c_str()) != 0) return Fail(ErrorFor(errno, host));
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // The last error set by the extended call is left for the caller.
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return INVALID_FILE_ATTRIBUTES;
  return data.dwFileAttributes;
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (level != GetFileExInfoStandard || !information) return Fail(ERROR_INVALID_PARAMETER);
  const std::string host = HostPath(path);
  if (host.empty()) return FALSE;
  struct stat info {};
  // stat follows links, so size, times and type are those of the target, while the hidden
  // attribute below comes from the name of the link.
  if (::stat(host.c_str(), &info) != 0) return Fail(ErrorFor(errno, host));
  FillAttributes(info, text::ToUtf16(std::filesystem::path(host).filename().string()),
                 *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information));
  return TRUE;
}

// The folder ends in a backslash, so a file name can be added directly. It is made even when the
// buffer turns out too small, and a failure to make it is not reported.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  const std::u16string folder = TempFolder() + u"\\";
  // The folder is made on first use, so that a caller can put files there at once.
  MachinePathParts parsed;
  DWORD error = 0;
  if (ParseMachinePath(folder, parsed, error)) {
    std::error_code ignored;
    std::filesystem::create_directories(HostPathOf(parsed), ignored);
  }
  // As in GetEnvironmentVariableW, a failed copy returns the size with the terminator and success
  // the length without it.
  if (!text::CopyTerminated(folder, buffer, bufferLength)) return static_cast<DWORD>(folder.size() + 1);
  return static_cast<DWORD>(folder.size());
}

}  // extern "C"
