#include "recording.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {
constexpr size_t kHeaderBytes = 3;
constexpr size_t kPauseBytes = 4;
// How long a read waits before it looks at the stop flag again.
constexpr int kStopCheckMs = 50;
}  // namespace

RecordingReader::RecordingReader(const std::string& path) : name_(path == "-" ? "standard input" : path) {
  if (path == "-") {
    fd_ = STDIN_FILENO;
    return;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    why_ = std::strerror(errno);
    return;
  }
  ownsFile_ = true;
  // A directory opens, but reading it fails: refuse it now, before a session opens for it.
  struct stat file {};
  if (::fstat(fd_, &file) == 0 && S_ISDIR(file.st_mode)) {
    why_ = "it is a directory";
    ::close(fd_);
    fd_ = -1;
    ownsFile_ = false;
  }
}

RecordingReader::~RecordingReader() {
  if (ownsFile_) ::close(fd_);
}

size_t RecordingReader::ReadUpTo(uint8_t* buffer, size_t size) {
  size_t got = 0;
  while (got < size && !Stopped()) {
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, kStopCheckMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      if (polled < 0) break;
      continue;
    }
    const ssize_t n = ::read(fd_, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError_ = errno;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

ReadResult RecordingReader::Next(Record& record) {
  uint8_t header[kHeaderBytes];
  const size_t got = ReadUpTo(header, sizeof header);
  if (Stopped()) return ReadResult::kEnd;
  if (readError_ != 0) {
    why_ = "cannot read at byte " + std::to_string(offset_ + got) + ": " + std::strerror(readError_);
    return ReadResult::kUnusable;
  }
  if (got == 0 && records_ == 0) {
    why_ = "it holds no records";
    return ReadResult::kUnusable;
  }
  if (got == 0) return ReadResult::kEnd;
  if (got < sizeof header) {
    why_ = "the record at byte " + std::to_string(offset_) + " is cut short";
    return ReadResult::kUnusable;
  }
  record.kind = header[0];
  const size_t length = header[1] | size_t{header[2]} << 8;
  const bool known = record.kind == record_kind::kReliable || record.kind == record_kind::kUnreliable ||
                     record.kind == record_kind::kSecond || record.kind == record_kind::kPause;
  if (!known) {
    why_ = "the record at byte " + std::to_string(offset_) + " is of unknown kind " + std::to_string(record.kind);
    return ReadResult::kUnusable;
  }
  if (record.kind == record_kind::kPause && length != kPauseBytes) {
    why_ = "the pause at byte " + std::to_string(offset_) + " does not hold four bytes";
    return ReadResult::kUnusable;
  }
  record.bytes.resize(length);
  if (ReadUpTo(record.bytes.data(), length) != length) {
    if (Stopped()) return ReadResult::kEnd;
    why_ = readError_ != 0
               ? "cannot read the record at byte " + std::to_string(offset_) + ": " + std::strerror(readError_)
               : "the record at byte " + std::to_string(offset_) + " is cut short";
    return ReadResult::kUnusable;
  }
  offset_ += kHeaderBytes + length;
  ++records_;
  return ReadResult::kRecord;
}

}  // namespace host
