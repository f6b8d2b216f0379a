#pragma once
// Reading and writing the fields of the shared-surface messages: little-endian integers, regions as four i32 and
// strings as a u16 length and their bytes. A read past the available bytes throws std::out_of_range with the text
// "invalid data: NEEDED < AVAILABLE", which the listener traces before it skips the message.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/geometry.h"

namespace gbuffer {

class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> bytes) : reader_(bytes) {}

  uint8_t U8() { return Read<uint8_t>(); }
  bool Bool() { return Read<uint8_t>() != 0; }
  uint16_t U16() { return Read<uint16_t>(); }
  uint32_t U32() { return Read<uint32_t>(); }
  int32_t I32() { return Read<int32_t>(); }
  uint64_t U64() { return Read<uint64_t>(); }
  base::Rect Region();
  std::string String();
  void Bytes(void* destination, size_t count);

  size_t Remaining() const { return reader_.Remaining(); }

 private:
  template <typename T>
  T Read() {
    T value{};
    if (!reader_.Read(value)) Fail(sizeof(T));
    return value;
  }
  [[noreturn]] void Fail(size_t needed) const;

  base::ByteReader reader_;
};

class RecordWriter {
 public:
  RecordWriter& U8(uint8_t v) { return Put(v); }
  RecordWriter& Bool(bool v) { return Put(static_cast<uint8_t>(v ? 1 : 0)); }
  RecordWriter& U16(uint16_t v) { return Put(v); }
  RecordWriter& U32(uint32_t v) { return Put(v); }
  RecordWriter& I32(int32_t v) { return Put(v); }
  RecordWriter& U64(uint64_t v) { return Put(v); }
  RecordWriter& Region(const base::Rect& r);
  // The low 16 bits of the length, then that many bytes.
  RecordWriter& String(const std::string& s);
  RecordWriter& Bytes(const void* data, size_t size) {
    writer_.Bytes(data, size);
    return *this;
  }

  std::vector<uint8_t> Take() { return writer_.Take(); }

 private:
  template <typename T>
  RecordWriter& Put(T v) {
    writer_.Write(v);
    return *this;
  }
  base::ByteWriter writer_;
};

}  // namespace gbuffer
