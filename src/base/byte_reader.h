#pragma once
// A bounded cursor over bytes from outside. Every read checks what is left first; a failed read consumes nothing.
// Integers are little-endian. Pointer arithmetic on untrusted input stays in here and in the codecs' inner loops.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace base {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ByteReader(const void* data, size_t size) : bytes_(static_cast<const uint8_t*>(data), data ? size : 0) {}

  size_t Remaining() const { return bytes_.size() - position_; }
  size_t Position() const { return position_; }
  size_t Size() const { return bytes_.size(); }
  bool AtEnd() const { return position_ == bytes_.size(); }
  // What has not been read yet.
  std::span<const uint8_t> Rest() const { return bytes_.subspan(position_); }
  std::span<const uint8_t> All() const { return bytes_; }

  template <typename T>
  requires std::is_integral_v<T>
  bool Read(T& value) {
    if (Remaining() < sizeof(T)) return false;
    std::make_unsigned_t<T> raw = 0;
    for (size_t i = 0; i < sizeof(T); ++i) raw |= std::make_unsigned_t<T>(bytes_[position_ + i]) << (8 * i);
    value = static_cast<T>(raw);
    position_ += sizeof(T);
    return true;
  }

  bool ReadU8(uint8_t& v) { return Read(v); }
  bool ReadU16(uint16_t& v) { return Read(v); }
  bool ReadU32(uint32_t& v) { return Read(v); }
  bool ReadU64(uint64_t& v) { return Read(v); }
  bool ReadI16(int16_t& v) { return Read(v); }
  bool ReadI32(int32_t& v) { return Read(v); }

  // A view of the next count bytes, which stay owned by the caller of the constructor.
  bool ReadBytes(size_t count, std::span<const uint8_t>& out) {
    if (Remaining() < count) return false;
    out = bytes_.subspan(position_, count);
    position_ += count;
    return true;
  }

  bool CopyBytes(void* destination, size_t count) {
    if (Remaining() < count) return false;
    if (count) std::memcpy(destination, bytes_.data() + position_, count);
    position_ += count;
    return true;
  }

  bool Skip(size_t count) {
    if (Remaining() < count) return false;
    position_ += count;
    return true;
  }

  bool Peek(uint8_t& value) const {
    if (AtEnd()) return false;
    value = bytes_[position_];
    return true;
  }

  // Moves to an absolute position within the bytes.
  bool Seek(size_t position) {
    if (position > bytes_.size()) return false;
    position_ = position;
    return true;
  }

  // True when count items of itemSize bytes each can still be read: the check before allocating for a wire count.
  bool CanHold(uint64_t count, uint64_t itemSize) const { return itemSize == 0 || count <= Remaining() / itemSize; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace base
