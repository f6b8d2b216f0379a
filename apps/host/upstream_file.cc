#include "upstream_file.h"

#include <algorithm>

namespace host {

namespace {
constexpr size_t kLargestRecord = 0xFFFF;
}

UpstreamFile::~UpstreamFile() {
  if (file_) std::fclose(file_);
}

bool UpstreamFile::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

void UpstreamFile::Write(uint8_t kind, std::span<const uint8_t> bytes) {
  const std::lock_guard lock(mutex_);
  if (!file_) return;
  // A record holds at most 65535 bytes; no send of the driver is longer.
  const size_t length = std::min(bytes.size(), kLargestRecord);
  const uint8_t header[] = {kind, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  std::fwrite(header, 1, sizeof header, file_);
  if (length) std::fwrite(bytes.data(), 1, length, file_);
  std::fflush(file_);
}

}  // namespace host
