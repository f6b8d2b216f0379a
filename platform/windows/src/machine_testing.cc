#include "win32/machine_testing.h"

#include <stdlib.h>
#include <unistd.h>

#include <string_view>
#include <system_error>

#include "machine_state.h"

namespace win32::testing {

namespace {

constexpr std::string_view kFolderPrefix = "vdqx-machine-";

// Where a new test machine goes: inside the test machine that is current, if there is one, else in the temporary
// folder. A death test's child process makes its test's machine again and ends without destructors; lying inside
// the machine of the process that started it, its folder goes when that machine goes.
std::filesystem::path FolderOfNewMachine(const char* current) {
  if (current) {
    std::error_code error;
    const std::filesystem::path folder(current);
    if (folder.filename().string().starts_with(kFolderPrefix) && std::filesystem::is_directory(folder, error))
      return folder;
  }
  return std::filesystem::temp_directory_path();
}

}  // namespace

ScopedTestMachine::ScopedTestMachine() {
  const char* previous = std::getenv("VDQX_MACHINE");
  if (previous) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  std::string pattern = (FolderOfNewMachine(previous) / (std::string(kFolderPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  folder_ = pattern;
  ::setenv("VDQX_MACHINE", folder_.c_str(), 1);
  ResetFacts();
  ClearFailures();
  SetMonitors({MonitorDescription{}});
  detail::MachineChanged();
}

ScopedTestMachine::~ScopedTestMachine() {
  ClearFailures();
  ResetFacts();
  SetMonitors({MonitorDescription{}});
  if (hadPrevious_) {
    ::setenv("VDQX_MACHINE", previous_.c_str(), 1);
  } else {
    ::unsetenv("VDQX_MACHINE");
  }
  detail::MachineChanged();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace win32::testing
