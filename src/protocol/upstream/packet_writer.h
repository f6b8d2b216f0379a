#pragma once
// Builds one small upstream packet in place: the mirror of the command-stream readers. The buffer is the writer's
// own, so nothing is written past it; a packet that would not fit is marked overflowed and must not be sent.

#include <array>
#include <cstdint>
#include <span>

#include "protocol/command_stream.h"

class QxPacketWriter {
 public:
  static constexpr uint32_t kCapacity = 64;

  std::span<const uint8_t> Bytes() const { return {buffer_.data(), length_}; }
  uint32_t Length() const { return length_; }
  bool Overflowed() const { return overflowed_; }

  void Append(std::span<const uint8_t> bytes);

 private:
  std::array<uint8_t, kCapacity> buffer_{};
  uint32_t length_ = 0;
  bool overflowed_ = false;
};

void PacketPutByte(QxPacketWriter& writer, uint8_t value);
void PacketPutU16(QxPacketWriter& writer, uint16_t value);
void PacketPutU32(QxPacketWriter& writer, uint32_t value);
void PacketPutBytes(QxPacketWriter& writer, std::span<const uint8_t> bytes);
// Unsigned LEB128, 1 to 5 bytes.
void PacketPutVarUInt(QxPacketWriter& writer, uint32_t value);
// The shortest form of the packed pair that holds both values; b stays below 2^30.
void PacketPutPackedPair(QxPacketWriter& writer, uint32_t a, uint32_t b);
// Origin and size as two packed pairs.
void PacketPutRect(QxPacketWriter& writer, const QxRect& rect);
