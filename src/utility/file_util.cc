#include "utility/file_util.h"

#include <cstdarg>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "base/printf_format.h"
#include "utility/acting_user.h"

namespace OrvaneUtility {

namespace {

constexpr DWORD kWideTerminatorBytes = sizeof(char16_t);
constexpr int64_t kFileTimeTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;

bool WriteAll(IOvnFileApiWrapper& files, HANDLE file, const void* data, size_t size) {
  if (size > UINT32_MAX) return false;
  DWORD written = 0;
  return files.WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

}  // namespace

FileUtil::FileUtil()
    : files_(std::make_shared<OvnFileApiWrapper>()), tokens_(std::make_shared<OvnSecurityTokenApiWrapper>()) {}

FileUtil::FileUtil(std::shared_ptr<IOvnFileApiWrapper> files, std::shared_ptr<IOvnSecurityTokenApiWrapper> tokens)
    : files_(std::move(files)), tokens_(std::move(tokens)) {
  if (!files_ || !tokens_) throw std::invalid_argument("unable to create file util object");
}

win32::UniqueHandle FileUtil::OpenForReading(const std::u16string& path) {
  const HANDLE file = files_->CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return win32::UniqueHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

bool FileUtil::ReadTextFile(const std::u16string& path, std::string& out, bool asUser) {
  out.clear();
  const ActingUser user(asUser);
  if (!user) return false;
  const win32::UniqueHandle file = OpenForReading(path);
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!files_->GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart >= UINT32_MAX) return false;
  std::vector<char> buffer(static_cast<size_t>(size.QuadPart) + 1, '\0');
  DWORD read = 0;
  if (!files_->ReadFile(file.get(), buffer.data(), static_cast<DWORD>(size.QuadPart), &read, nullptr) || read == 0)
    return false;
  out.assign(buffer.data(), read);
  return true;
}

bool FileUtil::ReadWideTextFile(const char16_t* path, char16_t* buffer, DWORD sizeBytes, bool asUser) {
  if (!path || !buffer || sizeBytes < kWideTerminatorBytes) return false;
  buffer[0] = u'\0';
  const ActingUser user(asUser);
  if (!user) return false;
  const win32::UniqueHandle file = OpenForReading(path);
  if (!file) return false;
  const DWORD capacity = (sizeBytes / kWideTerminatorBytes - 1) * kWideTerminatorBytes;
  DWORD read = 0;
  const bool ok = files_->ReadFile(file.get(), buffer, capacity, &read, nullptr) != FALSE;
  buffer[(ok ? read : 0) / kWideTerminatorBytes] = u'\0';
  return ok;
}

bool FileUtil::WriteTextFile(const std::u16string& path, const std::string& text, bool asUser) {
  const ActingUser user(asUser);
  if (!user) return false;
  const HANDLE raw = files_->CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
  const win32::UniqueHandle file(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
  return file && WriteAll(*files_, file.get(), text.data(), text.size());
}

bool FileUtil::WriteWideTextFile(const char16_t* path, const char16_t* text, bool asUser) {
  if (!path || !text) return false;
  const ActingUser user(asUser);
  if (!user) return false;
  const HANDLE raw =
      files_->CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const win32::UniqueHandle file(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
  const std::u16string_view wide(text);
  return file && WriteAll(*files_, file.get(), wide.data(), wide.size() * sizeof(char16_t));
}

bool FileUtil::DeletePath(const char16_t* path, bool& existed, bool permanent, bool asUser) {
  existed = path && files_->PathFileExistsW(path);
  if (!existed) return false;
  const ActingUser user(asUser);
  if (!user) return false;
  // The shell takes a list of paths, each terminated, the list ending in an empty one.
  std::u16string paths(path);
  paths.push_back(u'\0');
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = paths.c_str();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | (permanent ? 0 : FOF_ALLOWUNDO);
  return files_->SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

bool FileUtil::FileExists(const std::u16string& path) {
  return PathFileExistsW(path.c_str()) != FALSE;
}

bool FileUtil::CreateFolder(const std::u16string& path) {
  return CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

std::u16string FileUtil::FormatString(const char16_t* format, ...) {
  try {
    va_list arguments;
    va_start(arguments, format);
    std::u16string text = base::FormatPrintfV(format, arguments);
    va_end(arguments);
    return text;
  } catch (const std::exception&) {
    return {};
  }
}

std::u16string FileUtil::FormatTime(int64_t secondsSince1970) {
  const std::time_t time = static_cast<std::time_t>(secondsSince1970);
  static std::mutex localTimeLock;  // std::localtime shares one result between threads
  std::tm local{};
  {
    const std::lock_guard lock(localTimeLock);
    const std::tm* converted = std::localtime(&time);
    if (!converted) return {};
    local = *converted;
  }
  char text[64] = {};
  const size_t length = std::strftime(text, sizeof text, "%d-%m-%Y %H:%M:%S", &local);
  return std::u16string(text, text + length);
}

std::u16string FileUtil::ExtractBetween(const std::u16string& text, const std::u16string& start,
                                        const std::u16string& end) {
  const size_t begin = text.find(start);
  if (begin == std::u16string::npos) return {};
  const size_t from = begin + start.size();
  const size_t until = text.find(end, from);
  if (until == std::u16string::npos) return {};
  return text.substr(from, until - from);
}

int64_t FileUtil::FileTimeToUnixSeconds(const FILETIME* fileTime) {
  if (!fileTime) return 0;
  const uint64_t ticks = (static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
  return static_cast<int64_t>(ticks / kFileTimeTicksPerSecond) - kSecondsFrom1601To1970;
}

}  // namespace OrvaneUtility
