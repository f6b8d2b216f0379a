#include "shared_surfaces/memory/shared_directory.h"

#include <string>

#include <boost/interprocess/exceptions.hpp>

#include "shared_surfaces/service_trace.h"
#include "win32/interprocess_directory.h"
#include "win32/process.h"

namespace gbuffer {

namespace {

constexpr DWORD kEnvironmentValueChars = 64;
constexpr const char* kWindowsTemp = "\\Windows\\Temp";
// The system's answer for a variable that is not set.
constexpr DWORD kEnvironmentVariableNotFound = 203;

}  // namespace

std::string SharedDirectory() {
  char16_t value[kEnvironmentValueChars] = {};
  const DWORD length = GetEnvironmentVariableW(u"SystemDrive", value, kEnvironmentValueChars);
  if (length == 0 || length >= kEnvironmentValueChars) {
    const DWORD error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    const int reported = error == kEnvironmentVariableNotFound ? 0 : static_cast<int>(error);
    DebugLine("%s: error in _dupenv_s: %d\n", "boost::interprocess::ipcdetail::get_shared_dir", reported);
    return kDefaultSharedDirectory;
  }
  // A drive is plain ASCII; anything else is not a drive and gives the default.
  std::string drive;
  for (DWORD i = 0; i < length; ++i) {
    if (value[i] > 0x7F) return kDefaultSharedDirectory;
    drive += static_cast<char>(value[i]);
  }
  return drive + kWindowsTemp;
}

std::string NativeSharedDirectory() {
  // The environment of a process does not move its objects while it runs. Never destroyed: the process-wide surface
  // server, made after it, removes its queue by this name when the process exits.
  static const std::string* const directory = new std::string(win32::InterprocessDirectory(SharedDirectory()));
  return *directory;
}

}  // namespace gbuffer

namespace boost::interprocess::ipcdetail {

// Without a directory private to the user there is no place for a named object: the library's paths would start
// at the root of the file system. Every creation and opening fails instead, as the library's own error.
void get_shared_dir(std::string& shared_dir) {
  shared_dir = gbuffer::NativeSharedDirectory();
  if (shared_dir.empty()) throw interprocess_exception(error_info(path_error));
}

}  // namespace boost::interprocess::ipcdetail
