#include "recording.h"

namespace host {

namespace {
constexpr size_t kHeaderBytes = 3;
constexpr size_t kPauseBytes = 4;
}  // namespace

RecordingReader::RecordingReader(const std::string& path) {
  if (path == "-") {
    file_ = stdin;
  } else {
    file_ = std::fopen(path.c_str(), "rb");
    ownsFile_ = file_ != nullptr;
  }
}

RecordingReader::~RecordingReader() {
  if (ownsFile_) std::fclose(file_);
}

ReadResult RecordingReader::Next(Record& record) {
  uint8_t header[kHeaderBytes];
  const size_t got = std::fread(header, 1, sizeof header, file_);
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
  if (length && std::fread(record.bytes.data(), 1, length, file_) != length) {
    why_ = "the record at byte " + std::to_string(offset_) + " is cut short";
    return ReadResult::kUnusable;
  }
  offset_ += kHeaderBytes + length;
  return ReadResult::kRecord;
}

}  // namespace host
