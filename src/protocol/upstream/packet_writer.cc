/*
 * Turns integers, byte runs and rectangles into packet bytes inside the writer's fixed 64-byte
 * buffer. The Put functions all end in Append, the one place that checks for room and moves the
 * length, so a caller can chain puts and test Overflowed() once at the end.
 */
#include "protocol/upstream/packet_writer.h"

#include <algorithm>

namespace {

constexpr uint8_t kVarUIntMore = 0x80;
constexpr uint8_t kTwoByteForm = 0x40;
constexpr uint8_t kFourByteForm = 0x80;
constexpr uint8_t kEightByteForm = 0xC0;
constexpr uint32_t kOneByteMax = 7;
constexpr uint32_t kTwoByteMaxB = 63;
constexpr uint32_t kTwoByteMaxA = 255;
constexpr uint32_t kFourByteMaxB = 0x3FFF;
constexpr uint32_t kFourByteMaxA = 0xFFFF;

constexpr uint8_t Byte(uint32_t value, int shift) {
  return static_cast<uint8_t>(value >> shift);
}

}  // namespace

void QxPacketWriter::Append(std::span<const uint8_t> bytes) {
  // A put that does not fit is dropped whole, and the flag then refuses later ones, even those
  // that would fit. length_ never passes kCapacity, so the subtraction cannot wrap: at length 60,
  // 4 bytes fit and 5 overflow.
  if (overflowed_ || bytes.size() > kCapacity - length_) {
    overflowed_ = true;
    return;
  }
  std::copy(bytes.begin(), bytes.end(), buffer_.begin() + length_);
  length_ += static_cast<uint32_t>(bytes.size());
}

void PacketPutByte(QxPacketWriter& writer, uint8_t value) {
  writer.Append({&value, 1});
}

void PacketPutU16(QxPacketWriter& writer, uint16_t value) {
  const uint8_t bytes[] = {Byte(value, 0), Byte(value, 8)};
  writer.Append(bytes);
}

void PacketPutU32(QxPacketWriter& writer, uint32_t value) {
  const uint8_t bytes[] = {Byte(value, 0), Byte(value, 8), Byte(value, 16), Byte(value, 24)};
  writer.Append(bytes);
}

void PacketPutBytes(QxPacketWriter& writer, std::span<const uint8_t> bytes) {
  writer.Append(bytes);
}

void PacketPutVarUInt(QxPacketWriter& writer, uint32_t value) {
  // The low seven bits go first: 300 gives 0xAC 0x02. The test stands at the end so that 0 still
  // writes one byte.
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value) byte |= kVarUIntMore;
    PacketPutByte(writer, byte);
  } while (value);
}

void PacketPutPackedPair(QxPacketWriter& writer, uint32_t a, uint32_t b) {
  // The top two bits of the first byte tell the form: 00, 01, 10 or 11 for 1, 2, 4 or 8 bytes. a =
  // 5, b = 2 packs to 0x15; a = 300, b = 2 needs four bytes, 0x80 0x02 0x01 0x2C.
  if (a <= kOneByteMax && b <= kOneByteMax) {
    PacketPutByte(writer, static_cast<uint8_t>(b << 3 | a));
  } else if (b <= kTwoByteMaxB && a <= kTwoByteMaxA) {
    const uint8_t bytes[] = {static_cast<uint8_t>(kTwoByteForm | b), static_cast<uint8_t>(a)};
    writer.Append(bytes);
  } else if (b <= kFourByteMaxB && a <= kFourByteMaxA) {
    const uint8_t bytes[] = {static_cast<uint8_t>(kFourByteForm | b >> 8), Byte(b, 0), Byte(a, 8), Byte(a, 0)};
    writer.Append(bytes);
  } else {
    const uint8_t bytes[] = {static_cast<uint8_t>(kEightByteForm | (Byte(b, 24) & 0x3F)),
                             Byte(b, 16),
                             Byte(b, 8),
                             Byte(b, 0),
                             Byte(a, 24),
                             Byte(a, 16),
                             Byte(a, 8),
                             Byte(a, 0)};
    writer.Append(bytes);
  }
}

void PacketPutRect(QxPacketWriter& writer, const QxRect& rect) {
  PacketPutPackedPair(writer, static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top));
  // Subtracted as unsigned, where wrapping is defined; left 16 and right 116 give 100.
  PacketPutPackedPair(writer, static_cast<uint32_t>(rect.right) - static_cast<uint32_t>(rect.left),
                      static_cast<uint32_t>(rect.bottom) - static_cast<uint32_t>(rect.top));
}
