#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "decode_fixture.h"

namespace ovn::gfx {
namespace {

using testing::Decode;
using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

constexpr uint32_t kMode24Bpp = 7, kMode32Bpp = 8, kMode16Bpp = 6;

TEST(TwoDimensional, AFullColourTakesItsLowBitFromBehindTheTokens) {
  // One token: a literal and a repeat run of field 7 (8 pixels, the last one past the end). The literal's first
  // byte has bit 0 set; the colour's own bit 0 is the first bit behind the tokens.
  auto decoded = Decode({0x72, 0x57, 0x34, 0x12, 0x00}, kMode32Bpp, 8, 1, kCodecTwoDimensional);
  EXPECT_EQ(decoded.result.status, CodecStatus::kOk);
  EXPECT_EQ(decoded.Pixels32(8), Pixels(8, 0x123456));
  decoded = Decode({0x72, 0x57, 0x34, 0x12, 0x01}, kMode32Bpp, 8, 1, kCodecTwoDimensional);
  EXPECT_EQ(decoded.Pixels32(8), Pixels(8, 0x123457));
  // Without the bit the data are malformed.
  decoded = Decode({0x72, 0x57, 0x34, 0x12}, kMode32Bpp, 8, 1, kCodecTwoDimensional);
  EXPECT_EQ(decoded.result.status, CodecStatus::kMalformed);
}

TEST(TwoDimensional, CacheModeLiterals) {
  struct Case {
    Bytes data;
    Pixels pixels;
    CodecStatus status;
  };
  const Case cases[] = {
      // Black, white, colour table entries 0 and 1, then the row copied from above (4 x 2).
      {{0x39, 0x00, 0xFE, 0x02, 0x06},
       {0, 0xFFFFFF, 0xFDFDFD, 0xCDE6F7, 0, 0xFFFFFF, 0xFDFDFD, 0xCDE6F7},
       CodecStatus::kOk},
      // A grey: the next byte three times.
      {{0x72, 0xF6, 0x80}, Pixels(8, 0x808080), CodecStatus::kOk},
      // Pair 0 writes two pixels; the run goes on with the second.
      {{0x64, 0x04},
       {0xFFDB90, 0x3A0000, 0x3A0000, 0x3A0000, 0x3A0000, 0x3A0000, 0x3A0000, 0x3A0000},
       CodecStatus::kOk},
      // Colour index 62 and pair indexes 61 and 62 name no entry.
      {{0x72, 0xFA}, Pixels(8, 0), CodecStatus::kMalformed},
      {{0x64, 0xF8}, Pixels(8, 0), CodecStatus::kMalformed},
      {{0x64, 0xFC}, Pixels(8, 0), CodecStatus::kMalformed},
  };
  for (const Case& c : cases) {
    const auto decoded = Decode(c.data, kMode32Bpp, 4, 2, kCodecTwoDimensional);
    ASSERT_TRUE(decoded.result);
    EXPECT_EQ(decoded.result.status, c.status) << int(c.data[1]);
    EXPECT_EQ(decoded.Pixels32(8), c.pixels) << int(c.data[1]);
  }
}

TEST(TwoDimensional, ASecondLiteralStoresThePairThatALaterByteRecalls) {
  // Token 1: full colours 123456 and 654321 (low bits 0 and 1), a run of one. Storing 654321 after 123456 puts
  // the pair at slot 53, so token 2's byte (53 + 1) << 2 writes both again, then a run of three.
  const Bytes data = {0x04, 0x57, 0x34, 0x12, 0x21, 0x43, 0x65, 0x24, (53 + 1) << 2, 0x02};
  const auto decoded = Decode(data, kMode32Bpp, 8, 1, kCodecTwoDimensional);
  EXPECT_EQ(decoded.result.status, CodecStatus::kOk);
  EXPECT_EQ(decoded.Pixels32(8),
            (Pixels{0x123456, 0x654321, 0x654321, 0x123456, 0x654321, 0x654321, 0x654321, 0x654321}));
}

TEST(TwoDimensional, DeltaLiteralsOnceFullColoursOutweighTheCheapCodes) {
  // 334 full colours (+3 each) lift the balance from -1000 to 2; the next token's literal 0x82 is +1 in blue.
  constexpr uint32_t kFull = 334;
  Bytes data = {0x0E, 0xFF, 0x47, 0x01};  // literal field 7 extended by 327 (0xFF and a u16); a run of one
  Pixels expected;
  for (uint32_t i = 0; i < kFull; ++i) {
    const uint32_t colour = 0x010000 + (i << 8);
    data.insert(data.end(), {0x01, uint8_t(colour >> 8), uint8_t(colour >> 16)});
    expected.push_back(colour);
  }
  expected.push_back(expected.back());
  data.insert(data.end(), {0xF2, 48, 0x82});  // one literal and a run of 15 + 48 + 1
  expected.insert(expected.end(), 65, expected.back() + 1);
  data.insert(data.end(), (kFull + 7) / 8, 0);
  const auto decoded = Decode(data, kMode32Bpp, 400, 1, kCodecTwoDimensional);
  EXPECT_EQ(decoded.result.status, CodecStatus::kOk);
  EXPECT_EQ(decoded.Pixels32(400), expected);
}

TEST(TwoDimensional, TokensThatOverrunThePictureFailBeforeAnyPixelIsWritten) {
  // White and a run of one, then a run of 66.
  const auto decoded = Decode({0x02, 0xFE, 0xF0, 50}, kMode32Bpp, 8, 1, kCodecTwoDimensional);
  ASSERT_TRUE(decoded.result);
  EXPECT_EQ(decoded.result.status, CodecStatus::kMalformed);
  EXPECT_EQ(decoded.Pixels32(8), Pixels(8, 0));
}

TEST(TwoDimensional, DataThatEndEarlyAreMalformedAndLeaveZeros) {
  const auto decoded = Decode({0x02, 0xFE}, kMode32Bpp, 8, 1, kCodecTwoDimensional);
  EXPECT_EQ(decoded.result.status, CodecStatus::kMalformed);
  EXPECT_EQ(decoded.Pixels32(8), (Pixels{0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0, 0, 0}));
}

TEST(TwoDimensional, TwentyFourBitPicturesAreNarrowedAndOtherModesUnsupported) {
  const auto narrow = Decode({0x72, 0x57, 0x34, 0x12, 0x00}, kMode24Bpp, 11, 1, kCodecTwoDimensional);
  ASSERT_TRUE(narrow.result);
  EXPECT_EQ(narrow.result.stride, 36u);
  EXPECT_EQ(Bytes(narrow.result.pixels, narrow.result.pixels + 6), (Bytes{0x56, 0x34, 0x12, 0x56, 0x34, 0x12}));

  const auto other = Decode(Bytes(64, 0x72), kMode16Bpp, 32, 1, kCodecTwoDimensional);
  ASSERT_TRUE(other.result);
  EXPECT_EQ(other.result.status, CodecStatus::kUnsupported);
  EXPECT_EQ(other.Pixels16(32), std::vector<uint16_t>(32, 0));
}

}  // namespace
}  // namespace ovn::gfx
