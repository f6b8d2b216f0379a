#pragma once
// A folder in the system's temporary directory that lives exactly as long as the process which made it. A watcher
// process, forked at creation, waits for the maker to end (normally, on a sanitizer's report, on a signal or a kill)
// and then removes the folder, so that no ending of a fuzzer leaves it behind.
//
// Make it before the process starts threads: the watcher is a fork of the maker.

#include <filesystem>
#include <string_view>

namespace fuzz {

class ScratchFolder {
 public:
  // Makes PREFIX-XXXXXX in the temporary directory; aborts when that is impossible, since nothing can run without it.
  explicit ScratchFolder(std::string_view prefix);
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace fuzz
