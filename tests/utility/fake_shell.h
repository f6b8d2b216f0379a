#pragma once
// A real process named explorer.exe (a copy of sleep), so that the machine's process list holds an interactive
// shell whose token the code under test can find. The test says who the shell runs as.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "win32/identity_testing.h"

class FakeShell {
 public:
  explicit FakeShell(const win32::testing::ProcessIdentity& identity) {
    folder_ = std::filesystem::temp_directory_path() /
              ("vdqx-shell-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(folder_);
    const std::filesystem::path program = folder_ / "explorer.exe";
    std::filesystem::copy_file("/bin/sleep", program);
    pid_ = fork();
    if (pid_ == 0) {
      execl(program.c_str(), "explorer.exe", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    win32::testing::SetProcessIdentity(static_cast<DWORD>(pid_), identity);
    // The copy is running once /proc shows its new image.
    for (int attempt = 0; attempt < 200; ++attempt) {
      std::error_code error;
      const auto image = std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error);
      if (!error && image.filename() == "explorer.exe") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~FakeShell() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  FakeShell(const FakeShell&) = delete;
  FakeShell& operator=(const FakeShell&) = delete;

  DWORD processId() const { return static_cast<DWORD>(pid_); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

// The identity of an interactive user other than the process's.
inline win32::testing::ProcessIdentity OtherUser(const std::u16string& name, const std::u16string& sid,
                                                 bool elevated = false) {
  win32::testing::ProcessIdentity identity;
  identity.userName = name;
  identity.userSid = sid;
  identity.elevated = elevated;
  return identity;
}
