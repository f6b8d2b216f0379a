#pragma once
// Recordings (.qxr): a plain run of records {u8 kind, u16 length, bytes}. Kinds 0, 1 and 2 are buffers for the
// client's data-arrival hook (reliable, unreliable, second kind); 255 is a pause of u32 milliseconds.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace server {

namespace qxr_kind {
inline constexpr uint8_t kReliable = 0;
inline constexpr uint8_t kUnreliable = 1;
inline constexpr uint8_t kSecond = 2;
inline constexpr uint8_t kPause = 255;
}  // namespace qxr_kind

struct QxrRecord {
  uint8_t kind = qxr_kind::kReliable;
  std::vector<uint8_t> bytes;
};

// Collects records; buffers longer than a record holds are split.
class Recording {
 public:
  Recording& Data(std::span<const uint8_t> bytes, uint8_t kind = qxr_kind::kReliable);
  Recording& Pause(uint32_t milliseconds);

  const std::vector<QxrRecord>& Records() const { return records_; }
  std::vector<QxrRecord> Take() { return std::move(records_); }
  // The file's bytes.
  std::vector<uint8_t> Serialize() const;
  bool WriteFile(const std::string& path) const;

 private:
  std::vector<QxrRecord> records_;
};

}  // namespace server
