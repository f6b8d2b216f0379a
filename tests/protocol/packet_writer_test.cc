/*
 * Checks the upstream number encodings against fixed bytes and against the stream readers, then
 * what happens when the packet buffer is full. A packed pair takes one, two, four or eight bytes,
 * and its top two bits tell the form.
 */
#include "protocol/upstream/packet_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/command_stream.h"
#include "protocol/session_context.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const QxPacketWriter& w) {
  return {w.Bytes().begin(), w.Bytes().end()};
}

// (2, 5) fits three bits each: 5 * 8 + 2 = 0x2A. In (16, 5) the 16 needs a byte of its own, after
// 0x40 + 5. In (300, 3) the 300 exceeds a byte, so even a small second value goes into the
// four-byte form.
TEST(PacketWriter, PackedPairTakesTheShortestForm) {
  struct Case {
    uint32_t a, b;
    Bytes bytes;
  };
  const Case cases[] = {
      {2, 5, {0x2A}},
      {16, 5, {0x45, 0x10}},
      {0x304, 0x102, {0x81, 0x02, 0x03, 0x04}},
      {300, 3, {0x80, 0x03, 0x01, 0x2C}},
      {0x10000, 1, {0xC0, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    QxPacketWriter w;
    PacketPutPackedPair(w, c.a, c.b);
    EXPECT_EQ(Of(w), c.bytes) << c.a << "," << c.b;
  }
}

TEST(PacketWriter, WhatItWritesTheReadersReadBack) {
  QxPacketWriter w;
  // After the zeros come the largest values of each form; the second stops at 30 bits because the
  // form takes two.
  const uint32_t pairs[][2] = {{0, 0}, {7, 7}, {255, 63}, {0xFFFF, 0x3FFF}, {0xFFFFFFFF, 0x3FFFFFFF}};
  for (const auto& p : pairs) PacketPutPackedPair(w, p[0], p[1]);
  PacketPutVarUInt(w, 0);
  PacketPutVarUInt(w, 0xFFFFFFFF);

  QxCommandStream stream;
  stream.reader = base::ByteReader(w.Bytes());
  for (const auto& p : pairs) {
    // Starting at 1 shows that a zero was really read.
    uint32_t a = 1, b = 1;
    ASSERT_TRUE(StreamReadPackedPair(stream, a, b));
    EXPECT_EQ(a, p[0]);
    EXPECT_EQ(b, p[1]);
  }
  uint32_t v = 1;
  ASSERT_TRUE(StreamReadVarUInt(stream, v));
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(StreamReadVarUInt(stream, v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_TRUE(stream.reader.AtEnd());
}

// 300 is 2 * 128 + 44: 44 with the continuation bit is 0xAC, then 2. The empty rectangle has size
// (0, 0), one zero byte.
TEST(PacketWriter, VarUIntAndRect) {
  QxPacketWriter w;
  PacketPutVarUInt(w, 300);
  PacketPutRect(w, {10, 20, 10, 20});
  EXPECT_EQ(Of(w), (Bytes{0xAC, 0x02, 0x54, 0x0A, 0x00}));
}

TEST(PacketWriter, APacketThatDoesNotFitIsMarkedAndNotWrittenPastItsBuffer) {
  QxPacketWriter w;
  // Eight bytes per pair fill the buffer exactly, which is not yet an overflow.
  for (uint32_t i = 0; i < QxPacketWriter::kCapacity / 8; ++i) PacketPutPackedPair(w, 0xFFFFFFFF, 0x3FFFFFFF);
  EXPECT_FALSE(w.Overflowed());
  PacketPutByte(w, 1);
  EXPECT_TRUE(w.Overflowed());
  EXPECT_EQ(w.Length(), QxPacketWriter::kCapacity);
}

}  // namespace
