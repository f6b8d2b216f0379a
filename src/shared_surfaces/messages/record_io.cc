#include "shared_surfaces/messages/record_io.h"

#include <stdexcept>

namespace gbuffer {

base::Rect RecordReader::Region() {
  base::Rect r;
  r.left = I32();
  r.top = I32();
  r.right = I32();
  r.bottom = I32();
  return r;
}

std::string RecordReader::String() {
  const uint16_t length = U16();
  std::span<const uint8_t> bytes;
  if (!reader_.ReadBytes(length, bytes)) Fail(length);
  return std::string(bytes.begin(), bytes.end());
}

void RecordReader::Bytes(void* destination, size_t count) {
  if (!reader_.CopyBytes(destination, count)) Fail(count);
}

void RecordReader::Fail(size_t needed) const {
  throw std::out_of_range("invalid data: " + std::to_string(needed) + " < " + std::to_string(reader_.Remaining()));
}

RecordWriter& RecordWriter::Region(const base::Rect& r) {
  return I32(r.left).I32(r.top).I32(r.right).I32(r.bottom);
}

RecordWriter& RecordWriter::String(const std::string& s) {
  const auto length = static_cast<uint16_t>(s.size());
  U16(length);
  return Bytes(s.data(), length);
}

}  // namespace gbuffer
