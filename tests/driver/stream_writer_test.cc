// The server's writer must produce exactly the operand forms that the client reads; these are checked against the
// byte examples of the wire format, not against the client's readers.

#include <gtest/gtest.h>

#include "server/capability_block.h"
#include "server/recording.h"
#include "server/stream.h"

namespace server {
namespace {

// Every expected value packs b into the first byte or bytes and a after it, so the arguments come
// out in reverse order once the pair outgrows a single byte.
std::vector<uint8_t> PackedPair(uint32_t a, uint32_t b) {
  base::ByteWriter out;
  Stream::PutPackedPair(out, a, b);
  return out.Take();
}

// The second helper covers signed offsets, whose byte forms differ from the unsigned pairs even
// where the values agree.
std::vector<uint8_t> DeltaPair(int32_t dx, int32_t dy) {
  base::ByteWriter out;
  Stream::PutDeltaPair(out, dx, dy);
  return out.Take();
}

TEST(StreamWriterTest, PackedPairsTakeTheShortestForm) {
  // The top two bits choose the form. Here they are 00, with b in the next three bits and a in the
  // low three: 5 * 8 + 2 = 0x2A.
  EXPECT_EQ(PackedPair(2, 5), (std::vector<uint8_t>{0x2A}));
  EXPECT_EQ(PackedPair(16, 5), (std::vector<uint8_t>{0x45, 0x10}));
  EXPECT_EQ(PackedPair(0x304, 0x102), (std::vector<uint8_t>{0x81, 0x02, 0x03, 0x04}));
  // b = 0x4000 needs fifteen bits, one more than the 10 form leaves beside its prefix, so the pair
  // moves to eight bytes.
  EXPECT_EQ(PackedPair(0x12345678, 0x4000), (std::vector<uint8_t>{0xC0, 0x00, 0x40, 0x00, 0x12, 0x34, 0x56, 0x78}));
}

TEST(StreamWriterTest, DeltaPairsKeepTheirSigns) {
  EXPECT_EQ(DeltaPair(-1, 0), (std::vector<uint8_t>{0x1F}));
  EXPECT_EQ(DeltaPair(0, -1), (std::vector<uint8_t>{0x3F}));
  // Bit 0x20 names the axis held in the low five bits. 0x5E is 01 0 11110, so dx = -2 and the next
  // byte is dy; in 0x7E the bit is set, so -2 is dy and the byte is dx.
  EXPECT_EQ(DeltaPair(-2, 100), (std::vector<uint8_t>{0x5E, 0x64}));
  EXPECT_EQ(DeltaPair(100, -2), (std::vector<uint8_t>{0x7E, 0x64}));
  EXPECT_EQ(DeltaPair(-300, 200), (std::vector<uint8_t>{0x80, 0xC8, 0xFE, 0xD4}));
  EXPECT_EQ(DeltaPair(70000, -1), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x11, 0x70}));
}

TEST(StreamWriterTest, RelativeRectanglesContinueFromTheLastOrigin) {
  Stream stream;
  InitParams init;
  init.echoValue = 0x04030201;
  init.width = 640;
  init.height = 480;
  stream.Init(init).Fill({1, 2, 3}, {10, 10, 20, 20}).FillAgain({8, 12, 9, 13}).EndOfFrame();
  // The echo value goes out little-endian, but the packed size is big-endian with the height
  // first. The second fill repeats no colour, and its origin is the offset (-2, 2) from 10,10.
  const std::vector<uint8_t> expected{0x90, 2,    0x01, 0x02, 0x03, 0x04, 5,    0x81, 0xE0,
                                      0x02, 0x80, 20,   12,   0x80, 0x80, 0x02, 0,    0,  // INIT
                                      0x9D, 1,    2,    3,    0x4A, 0x0A, 0x4A, 0x0A,     // fill at 10,10
                                      0x9C, 0x5E, 0x02, 0x09,                             // fill at 8,12
                                      0xBE, 0x00};
  EXPECT_EQ(stream.Bytes(), expected);
}

TEST(StreamWriterTest, EachSurfaceKeepsItsOwnLastPoint) {
  Stream stream;
  stream.Init({}).Fill({}, {100, 100, 101, 101}).CreateSurface(1, {64, 64}).Fill({}, {4, 4, 5, 5}).ChangeSurface(0);
  // Measured after the switch back, so only the last fill is compared. A last point shared by both
  // surfaces would give the offset (97, 96) from 4,4 instead of (1, 0).
  const size_t before = stream.Bytes().size();
  stream.FillAgain({101, 100, 102, 101});
  // Back on surface 0 the next origin is one pixel right of 100,100.
  EXPECT_EQ(std::vector<uint8_t>(stream.Bytes().begin() + before, stream.Bytes().end()),
            (std::vector<uint8_t>{0x9C, 0x01, 0x09}));
}

TEST(RecordingTest, SplitsLongBuffersAndWritesPauses) {
  Recording recording;
  recording.Data(std::vector<uint8_t>(70000, 7)).Pause(300);
  ASSERT_EQ(recording.Records().size(), 3u);
  EXPECT_EQ(recording.Records()[0].bytes.size(), 65535u);
  EXPECT_EQ(recording.Records()[1].bytes.size(), 70000u - 65535u);
  const std::vector<uint8_t> file = recording.Serialize();
  ASSERT_EQ(file.size(), 3 + 65535 + 3 + 4465 + 3 + 4u);
  // A record is a type byte, a 16-bit little-endian length and the data, which is why 65535 bytes
  // is the most one can hold. The pause is type 255 with four bytes, 300 = 0x012C.
  EXPECT_EQ(std::vector<uint8_t>(file.end() - 7, file.end()), (std::vector<uint8_t>{255, 4, 0, 0x2C, 0x01, 0, 0}));
}

TEST(CapabilityBlockTest, WritesOneBlockOfEntriesThatCountTheirHeaders) {
  CapabilityBlock block;
  // The second byte counts the entries. The first entry's length of 8 is its four header bytes
  // plus a 32-bit value; the second has no value, so its length is 4.
  EXPECT_EQ(block.Profile(1).EndOfFrame().Take(),
            (std::vector<uint8_t>{0, 2, 4, 0, 8, 0, 23, 0, 1, 0, 0, 0, 4, 0, 14, 0}));
  // Taking the block starts the next one empty.
  EXPECT_EQ(block.Take(), (std::vector<uint8_t>{0, 0, 4, 0}));
}

}  // namespace
}  // namespace server
