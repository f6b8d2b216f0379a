/*
 * Gathers buffers and pauses as records in call order and lays them out as one byte string, either
 * returned or written to a file.
 */
#include "server/recording.h"

#include <algorithm>
#include <fstream>

#include "base/byte_writer.h"

namespace server {

namespace {
constexpr size_t kLargestRecord = 0xFFFF;
}

Recording& Recording::Data(std::span<const uint8_t> bytes, uint8_t kind) {
  // The body runs at least once, so an empty buffer still leaves one empty record; 70000 bytes
  // become records of 65535 and 4465.
  do {
    const size_t length = std::min(bytes.size(), kLargestRecord);
    records_.push_back({kind, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length)});
    bytes = bytes.subspan(length);
  } while (!bytes.empty());
  return *this;
}

Recording& Recording::Pause(uint32_t milliseconds) {
  base::ByteWriter duration;
  duration.U32(milliseconds);
  records_.push_back({qxr_kind::kPause, duration.Take()});
  return *this;
}

std::vector<uint8_t> Recording::Serialize() const {
  base::ByteWriter out;
  // The split in Data keeps each size within 16 bits.
  for (const QxrRecord& record : records_)
    out.U8(record.kind).U16(static_cast<uint16_t>(record.bytes.size())).Bytes(record.bytes);
  return out.Take();
}

bool Recording::WriteFile(const std::string& path) const {
  const std::vector<uint8_t> bytes = Serialize();
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace server
