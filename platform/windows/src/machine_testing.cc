#include "win32/machine_testing.h"

#include <stdlib.h>
#include <unistd.h>

#include <system_error>

#include "machine_state.h"

namespace win32::testing {

ScopedTestMachine::ScopedTestMachine() {
  if (const char* previous = std::getenv("VDQX_MACHINE")) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "vdqx-machine-XXXXXX").string();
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
