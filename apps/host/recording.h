#pragma once
// Reads a recording (.qxr) record by record as it arrives: u8 kind, u16 length (little-endian), the bytes. The
// source is a file or standard input; a live server can be piped in.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

namespace record_kind {
inline constexpr uint8_t kReliable = 0;
inline constexpr uint8_t kUnreliable = 1;
inline constexpr uint8_t kSecond = 2;
inline constexpr uint8_t kPause = 255;  // u32 milliseconds
}  // namespace record_kind

struct Record {
  uint8_t kind = 0;
  std::vector<uint8_t> bytes;
};

enum class ReadResult { kRecord, kEnd, kUnusable };

class RecordingReader {
 public:
  // Reads standard input when path is "-". The reader owns the file it opens.
  explicit RecordingReader(const std::string& path);
  ~RecordingReader();
  RecordingReader(const RecordingReader&) = delete;
  RecordingReader& operator=(const RecordingReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // The next record; kUnusable (with Why()) for a record cut short or of unknown kind.
  ReadResult Next(Record& record);
  const std::string& Why() const { return why_; }

 private:
  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;
  std::string why_;
  uint64_t offset_ = 0;
};

}  // namespace host
