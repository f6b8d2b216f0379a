#include "base/byte_reader.h"

#include <gtest/gtest.h>

#include <array>

#include "base/byte_writer.h"

namespace {

TEST(ByteReaderTest, ReadsLittleEndianAndStopsAtTheEnd) {
  const std::array<uint8_t, 7> bytes{0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
  base::ByteReader reader(bytes);
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  ASSERT_TRUE(reader.ReadU8(u8) && reader.ReadU16(u16) && reader.ReadU32(u32));
  EXPECT_EQ(u8, 0x01);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_FALSE(reader.ReadU8(u8));
}

TEST(ByteReaderTest, AFailedReadConsumesNothing) {
  const std::array<uint8_t, 3> bytes{1, 2, 3};
  base::ByteReader reader(bytes);
  uint32_t value = 0xdeadbeef;
  EXPECT_FALSE(reader.ReadU32(value));
  EXPECT_EQ(value, 0xdeadbeefu);
  EXPECT_EQ(reader.Remaining(), 3u);
  std::span<const uint8_t> view;
  EXPECT_FALSE(reader.ReadBytes(4, view));
  EXPECT_TRUE(reader.ReadBytes(3, view));
  EXPECT_EQ(view[2], 3);
}

TEST(ByteReaderTest, CanHoldRejectsCountsTheBytesCannotCarry) {
  const std::array<uint8_t, 16> bytes{};
  base::ByteReader reader(bytes);
  EXPECT_TRUE(reader.CanHold(2, 8));
  EXPECT_FALSE(reader.CanHold(3, 8));
  EXPECT_FALSE(reader.CanHold(UINT64_MAX, 2));
}

TEST(ByteReaderTest, ANullBufferIsEmpty) {
  base::ByteReader reader(nullptr, 100);
  EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(ByteWriterTest, WritesWhatTheReaderReads) {
  base::ByteWriter writer;
  writer.U16(0).I32(-5).U64(0x0102030405060708ull);
  writer.PatchU16(0, 0xBEEF);
  base::ByteReader reader(writer.Data());
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint64_t u64 = 0;
  ASSERT_TRUE(reader.ReadU16(u16) && reader.ReadI32(i32) && reader.ReadU64(u64));
  EXPECT_EQ(u16, 0xBEEF);
  EXPECT_EQ(i32, -5);
  EXPECT_EQ(u64, 0x0102030405060708ull);
}

}  // namespace
