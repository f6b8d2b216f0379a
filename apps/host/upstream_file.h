#pragma once
// The upstream file: what the driver sends towards the server, one record per send (u8 kind, u16 length, bytes),
// each flushed as it is written so that a reader sees it at once. Called from any thread.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>

namespace host {

class UpstreamFile {
 public:
  UpstreamFile() = default;
  ~UpstreamFile();
  UpstreamFile(const UpstreamFile&) = delete;
  UpstreamFile& operator=(const UpstreamFile&) = delete;

  bool Open(const std::string& path);
  void Write(uint8_t kind, std::span<const uint8_t> bytes);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

}  // namespace host
