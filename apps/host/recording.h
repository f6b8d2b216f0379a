#pragma once
// Reads a recording (.qxr) record by record as it arrives: u8 kind, u16 length (little-endian), the bytes. The
// source is a file or standard input; a live server can be piped in. A read that waits for data gives up when the
// stop flag is set, so that a closed window never waits for a server that says nothing.

#include <atomic>
#include <cstdint>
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

  // False for a file that does not open, or a directory (Why() tells which).
  bool IsOpen() const { return fd_ >= 0; }
  void StopWhen(const std::atomic<bool>* stop) { stop_ = stop; }
  // The next record; kUnusable (with Why()) for a record cut short or of unknown kind, data that cannot be read,
  // or data that ends before its first record; kEnd at the end of the data or once stopped.
  ReadResult Next(Record& record);
  const std::string& Why() const { return why_; }
  // The path, or "standard input", for the lines that tell what is wrong with it.
  const std::string& Name() const { return name_; }

 private:
  // Reads up to size bytes, waiting for them; fewer only at the end of the data or when stopped.
  size_t ReadUpTo(uint8_t* buffer, size_t size);
  bool Stopped() const { return stop_ && stop_->load(); }

  std::string name_;
  int fd_ = -1;
  bool ownsFile_ = false;
  int readError_ = 0;  // errno of a read that failed
  uint64_t records_ = 0;
  const std::atomic<bool>* stop_ = nullptr;
  std::string why_;
  uint64_t offset_ = 0;
};

}  // namespace host
