#include "scratch_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace fuzz {
namespace {

constexpr const char* kRemover = "/bin/rm";

// The watcher's whole life: it holds the read end of a pipe whose only write end the maker holds, so that the read
// returns when the maker is gone. Signals meant for the fuzzer's process group (an interrupt, a terminal hang-up, a
// kill of the group) must not end the watcher before it has done its work.
[[noreturn]] void Watch(int readEnd, const char* folder) {
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  rlimit files{};
  const int highest = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? static_cast<int>(files.rlim_cur) : 1024;
  for (int fd = 3; fd < highest; ++fd)
    if (fd != readEnd) ::close(fd);
  char byte = 0;
  while (::read(readEnd, &byte, 1) != 0) {
  }
  ::execl(kRemover, "rm", "-rf", "--", folder, static_cast<char*>(nullptr));
  ::_exit(1);
}

}  // namespace

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("scratch folder");
    std::abort();
  }
  path_ = pattern;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    std::perror("scratch folder's watcher");
    std::abort();
  }
  const pid_t watcher = ::fork();
  if (watcher < 0) {
    std::perror("scratch folder's watcher");
    std::abort();
  }
  if (watcher == 0) {
    ::close(ends[1]);
    Watch(ends[0], path_.c_str());
  }
  // The write end stays open, unread and unwritten, until this process ends.
  ::close(ends[0]);
}

}  // namespace fuzz
