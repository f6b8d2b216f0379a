/*
 * Builds a byte buffer strictly in call order, with no padding or length prefixes of its own. The
 * integer calls all go through Write, which pushes the lowest byte first, and each appending call
 * returns the writer so that calls can be chained. Take moves the buffer out and leaves the writer
 * empty.
 */
#pragma once
// Appends little-endian integers and bytes to a growing buffer. Used for packets, headers and records.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace base {

class ByteWriter {
 public:
  template <typename T>
  requires std::is_integral_v<T> ByteWriter& Write(T value) {
    // Shifting the unsigned form gives negative values their two's complement bytes: I16(-2)
    // appends FE FF.
    const auto raw = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i) bytes_.push_back(static_cast<uint8_t>(raw >> (8 * i)));
    return *this;
  }

  ByteWriter& U8(uint8_t v) { return Write(v); }
  ByteWriter& U16(uint16_t v) { return Write(v); }
  ByteWriter& U32(uint32_t v) { return Write(v); }
  ByteWriter& U64(uint64_t v) { return Write(v); }
  ByteWriter& I16(int16_t v) { return Write(v); }
  ByteWriter& I32(int32_t v) { return Write(v); }

  ByteWriter& Bytes(std::span<const uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  ByteWriter& Bytes(const void* data, size_t size) {
    return Bytes(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
  }
  ByteWriter& Zeros(size_t count) {
    bytes_.resize(bytes_.size() + count, 0);
    return *this;
  }

  // Overwrites a u16 written earlier, for lengths known only at the end.
  void PatchU16(size_t offset, uint16_t value) {
    // The field must have been appended already, for example with U16(0); at() throws
    // std::out_of_range beyond the written bytes.
    bytes_.at(offset) = static_cast<uint8_t>(value);
    bytes_.at(offset + 1) = static_cast<uint8_t>(value >> 8);
  }

  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }
  void Clear() { bytes_.clear(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace base
