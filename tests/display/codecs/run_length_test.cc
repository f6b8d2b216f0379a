#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "decode_fixture.h"

namespace ovn::gfx {
namespace {

using testing::Decode;
using testing::kUntouched;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMode1Bpp = 1, kMode4Bpp = 3, kMode8Bpp = 4, kMode16Bpp = 6, kMode24Bpp = 7, kMode32Bpp = 8,
                   kMode30Bpp = 14;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
Bytes Repeat(uint8_t value, size_t count) {
  return Bytes(count, value);
}

TEST(RunLengthSizing, ReservesTheRowAboveAlignmentAndGuard) {
  EXPECT_EQ(ComputeDecodedBitmapSize(kMode8Bpp, 4, 2), 4u * 2 + 4 + 20);
  // Colour mode 7 is sized as 32-bit pixels: 3 x 4 bytes a row.
  EXPECT_EQ(ComputeDecodedBitmapSize(kMode24Bpp, 3, 5), 12u * 5 + 12 + 20);
  // 40 pixels at 1 bit: 5 packed bytes, stride 8.
  EXPECT_EQ(ComputeDecodedBitmapSize(kMode1Bpp, 40, 3), 8u * 3 + 5 + 20 + 3);
  EXPECT_EQ(ComputeDecodedBitmapSize(kMode32Bpp, 0x10000, 0x10000), std::nullopt);
}

TEST(RunLengthRaw, SmallPicturesAreTakenRawWhateverTheirCodec) {
  // 4 x 2 at 8 bits is 8 packed bytes, below the 32 from which a codec is used.
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto decoded = Decode(data, kMode8Bpp, 4, 2, kCodecRunLength);
  ASSERT_TRUE(decoded.result);
  EXPECT_EQ(decoded.result.stride, 4u);
  EXPECT_EQ(decoded.Rows(4, 2), data);
}

TEST(RunLengthRaw, RowsArePaddedToFourBytesWithZeros) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 1 at 24 bits
  const auto decoded = Decode(data, kMode24Bpp, 3, 1, kCodecRaw);
  ASSERT_TRUE(decoded.result);
  EXPECT_EQ(decoded.result.stride, 12u);
  EXPECT_EQ(Bytes(decoded.result.pixels, decoded.result.pixels + 12), Concat({data, {0, 0, 0}}));
}

TEST(RunLengthRaw, TooFewBytesFail) {
  EXPECT_FALSE(Decode(Repeat(1, 7), kMode8Bpp, 4, 2, kCodecRaw).result);
  EXPECT_FALSE(Decode(Repeat(1, 63), kMode8Bpp, 8, 8, kCodecRaw).result);
}

TEST(RunLengthEntry, RefusesUnknownCodecsSmallOutputsAndEmptyModes) {
  Bytes area(4096, 0);
  EXPECT_FALSE(Qx2DecodeRle(Repeat(0, 64), kMode8Bpp, 8, 8, kCodecJpeg, area));
  EXPECT_FALSE(Qx2DecodeRle(Repeat(0, 64), 0, 8, 8, kCodecRaw, area));
  Bytes small(*ComputeDecodedBitmapSize(kMode8Bpp, 8, 8) - 1, 0);
  EXPECT_FALSE(Qx2DecodeRle(Repeat(0, 64), kMode8Bpp, 8, 8, kCodecRaw, small));
}

TEST(ByteVariant, LiteralThenRepeatRunAndTheNextControlByte) {
  // 0x13: one literal, run field 3. 0xAA once as the literal and four more times as the run; then 0x01 repeats
  // it twice more. 16 pixels of 4 bits are 8 bytes a row.
  const auto decoded = Decode({0x13, 0xAA, 0x01}, kMode4Bpp, 16, 4, kCodecRunLength);
  ASSERT_TRUE(decoded.result);
  EXPECT_EQ(decoded.result.status, CodecStatus::kOk);
  EXPECT_EQ(decoded.Rows(8, 4), Concat({Repeat(0xAA, 7), Repeat(0, 25)}));
}

TEST(ByteVariant, CopyRunsTakeTheRowAboveAndRowsOfFiveBytesComeOutWithStrideEight) {
  // 40 pixels at 1 bit: rows of 5 bytes. 0x50: five literals and a run of one repeating the last; 0x8F 33: a copy
  // run of 34 bytes, each taken from the byte 5 before it, through the end of the picture.
  const Bytes data = {0x50, 1, 2, 3, 4, 5, 0x8F, 33};
  const auto decoded = Decode(data, kMode1Bpp, 40, 8, kCodecRunLength);
  ASSERT_TRUE(decoded.result);
  EXPECT_EQ(decoded.result.status, CodecStatus::kOk);
  EXPECT_EQ(decoded.result.stride, 8u);
  Bytes expected = {1, 2, 3, 4, 5, 5};
  while (expected.size() < 40) expected.push_back(expected[expected.size() - 5]);
  EXPECT_EQ(decoded.Rows(5, 8), expected);
  for (uint32_t y = 0; y < 8; ++y) {
    EXPECT_EQ(Bytes(decoded.result.pixels + y * 8 + 5, decoded.result.pixels + y * 8 + 8), Bytes(3, 0)) << y;
  }
}

TEST(EightBitVariant, AlternatingFormFromTheStartingColours) {
  // 0x2A: entry 42, three pixels alternating from C2 = 0xFF, a run of C1 and a terminator; then 0x00: a run of
  // one C1 (now 0x00) and the terminator C2 (0xFF).
  const auto decoded = Decode({0x2A, 0x00}, kMode8Bpp, 8, 4, kCodecRunLength);
  ASSERT_TRUE(decoded.result);
  EXPECT_EQ(decoded.Rows(8, 4), Concat({{0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF}, Repeat(0, 25)}));
}

TEST(EightBitVariant, CountExtensions) {
  // 0x58 (entry 24, literal form): literal 0x5A and a run of one; then 0x57 (entry 23): a run whose field is
  // extended, repeating C1 = 0x5A.
  struct Case {
    Bytes extension;
    size_t run;
    CodecStatus status;
  };
  const Case cases[] = {
      {{5}, 6, CodecStatus::kOk},
      {{254}, 0, CodecStatus::kOk},  // 255 pixels do not fit: decoding stops there
      {{0xFF, 40, 0}, 41, CodecStatus::kOk},
      {{0xFF, 0xFF, 0xFF, 50, 0, 0, 0}, 51, CodecStatus::kOk},
      {{0xFF, 40}, 0, CodecStatus::kMalformed},  // cut short: the field itself, 255, and a stop
  };
  for (const Case& c : cases) {
    const auto decoded = Decode(Concat({{0x58, 0x5A, 0x57}, c.extension}), kMode8Bpp, 8, 8, kCodecRunLength);
    ASSERT_TRUE(decoded.result);
    EXPECT_EQ(decoded.result.status, c.status);
    EXPECT_EQ(decoded.Rows(8, 8), Concat({Repeat(0x5A, 2 + c.run), Repeat(0, 62 - c.run)})) << c.run;
  }
}

TEST(EightBitVariant, CopyRunInTheLiteralFormMakesItsLastPixelCurrent) {
  // 0x6F (entry 47, literal form): literals 1..8 and a run of one C1 = 8. 0xC5: copy 6 pixels from the row
  // above; the last, 7, differs from C1, so C1 = 7 and C2 = 8. 0x00: a run of one C1 and the terminator C2.
  const Bytes data = {0x6F, 1, 2, 3, 4, 5, 6, 7, 8, 0xC5, 0x00};
  const auto decoded = Decode(data, kMode8Bpp, 8, 4, kCodecRunLength);
  const Bytes expected = {1, 2, 3, 4, 5, 6, 7, 8, 8, 2, 3, 4, 5, 6, 7, 7, 8};
  EXPECT_EQ(decoded.Rows(8, 4), Concat({expected, Repeat(0, 15)}));
}

TEST(EightBitVariant, TheTerminatorAfterACopyRunDependsOnThePixelAbove) {
  // Row 0 is 1 2 3 4 (entry 43, literal form) and the run puts 4 below the 1; C1 = 4, C2 = 3. A copy run in the
  // alternating form then ends with C2 when the pixel above the terminator is not C2 (and swaps), else with C1.
  // 0x00 shows the history: a run of C1 and the terminator C2.
  struct Case {
    Bytes copy;
    Bytes expected;
  };
  const Case cases[] = {
      {{0x81}, {1, 2, 3, 4, 4, 2, 3, 3, 3, 4}},  // above the terminator: 4, not C2
      {{0x80}, {1, 2, 3, 4, 4, 2, 4, 4, 3}},     // above the terminator: 3, which is C2
  };
  for (const Case& c : cases) {
    const auto decoded = Decode(Concat({{0x6B, 1, 2, 3, 4}, c.copy, {0x00}}), kMode8Bpp, 4, 8, kCodecRunLength);
    EXPECT_EQ(decoded.Rows(4, 8), Concat({c.expected, Repeat(0, 32 - c.expected.size())}));
  }
}

TEST(SixteenBitVariant, PlainLiteralsAndAMissingByte) {
  // 16 pixels of 16 bits: literal form with two literals (entry 36), run of one.
  auto decoded = Decode({0x40 | 36, 0x34, 0x12, 0x78, 0x56}, kMode16Bpp, 16, 1, kCodecRunLength);
  EXPECT_EQ(decoded.result.status, CodecStatus::kOk);
  EXPECT_EQ(decoded.Pixels16(4), (std::vector<uint16_t>{0x1234, 0x5678, 0x5678, 0}));
  decoded = Decode({0x40 | 36, 0x34, 0x12, 0x78}, kMode16Bpp, 16, 1, kCodecRunLength);
  EXPECT_EQ(decoded.result.status, CodecStatus::kMalformed);
  EXPECT_EQ(decoded.Pixels16(4), (std::vector<uint16_t>{0x1234, 0x0078, 0x0078, 0}));
}

TEST(SixteenBitVariant, CacheHitsPromoteOddEntries) {
  // Codec 2 starts in cache mode: 01 is entry 1 (6110), which swaps with entry 0; 00 is then 6110 too; 03 is
  // entry 3 (7E1F). The run repeats the last literal.
  const auto decoded = Decode({0x40 | 42, 0x01, 0x00, 0x03}, kMode16Bpp, 16, 1, kCodecRunLengthCached);
  EXPECT_EQ(decoded.Pixels16(5), (std::vector<uint16_t>{0x6110, 0x6110, 0x7E1F, 0x7E1F, 0}));
}

TEST(SixteenBitVariant, DeltaModeAfterTheCounterTurns) {
  // Eleven explicit colours (+1 each) bring the counter from -10 to 1; the next literal run is in delta mode.
  // Delta byte 0x02: blue code 2, that is +1.
  Bytes data = {0x40 | 53, 11};  // entry 53: the literal count is the extension
  for (int i = 0; i < 11; ++i) data.insert(data.end(), {0x80 | 0x12, 0x34});
  data.insert(data.end(), {0x40 | 24, 0x02});  // delta: blue code 2 = +1
  const auto decoded = Decode(data, kMode16Bpp, 16, 2, kCodecRunLengthCached);
  const auto pixels = decoded.Pixels16(15);
  EXPECT_EQ(pixels[10], 0x1234);
  EXPECT_EQ(pixels[11], 0x1234);  // the run of one after the literals
  EXPECT_EQ(pixels[12], 0x1235);
  EXPECT_EQ(pixels[13], 0x1235);
}

TEST(ThirtyTwoBitVariant, TwentyFourBitPicturesComeOutAsThreeBytesPaddedRows) {
  // 3 x 4 at 24 bits: 36 packed bytes, so the codec is used. Entry 42 literal form: three 3-byte literals and a
  // run of one; then 0xC7: a copy run of 8 that fills the picture from the row above.
  const Bytes data = {0x40 | 42, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0xC7};
  const auto decoded = Decode(data, kMode24Bpp, 3, 4, kCodecRunLength);
  ASSERT_TRUE(decoded.result);
  EXPECT_EQ(decoded.result.stride, 12u);
  const Bytes p1 = {0x11, 0x12, 0x13}, p2 = {0x21, 0x22, 0x23}, p3 = {0x31, 0x32, 0x33}, pad = {0, 0, 0};
  const Bytes expected = Concat({p1, p2, p3, pad, p3, p2, p3, pad, p3, p2, p3, pad, p3, p2, p3, pad});
  EXPECT_EQ(Bytes(decoded.result.pixels, decoded.result.pixels + 48), expected);
}

TEST(ThirtyTwoBitVariant, PlainLiteralFormsTakeTheHistoryFromTheLastTwoPixelsEvenWithoutLiterals) {
  // Three literals A B C and a run of C; then a literal form without literals (0x40), after which C1 and C2 are
  // both C, the last two pixels; the alternating 0x00 then ends with C2 = C rather than B.
  const Bytes data = {0x40 | 42, 0xA, 0, 0, 0xB, 0, 0, 0xC, 0, 0, 0x40, 0x00};
  const auto decoded = Decode(data, kMode32Bpp, 8, 1, kCodecRunLength);
  EXPECT_EQ(decoded.Pixels32(8), (std::vector<uint32_t>{0xA, 0xB, 0xC, 0xC, 0xC, 0xC, 0xC, 0}));
}

TEST(ThirtyTwoBitVariant, CacheAndDeltaLiterals) {
  // Cache mode: 01 is FF8000 and moves to entry 0, 00 then is FF8000, 01 is 000000 and swaps back.
  // 02, 03, 02: ECECEC, BFBFBF (now entry 2), BFBFBF.
  const auto decoded =
      Decode({0x40 | 42, 0x01, 0x00, 0x01, 0x40 | 42, 0x02, 0x03, 0x02}, kMode32Bpp, 8, 1, kCodecRunLengthCached);
  EXPECT_EQ(decoded.Pixels32(8),
            (std::vector<uint32_t>{0xFF8000, 0xFF8000, 0, 0, 0xECECEC, 0xBFBFBF, 0xBFBFBF, 0xBFBFBF}));

  // Eleven explicit colours turn the counter; then delta bytes: 0x82 is +1 blue, 0xE0 with three bytes is a full
  // delta (blue +2, green -1, red +0), 0x01 0x10 is blue -1 and red +1; the sums carry across the fields.
  Bytes data = {0x40 | 53, 11};
  for (int i = 0; i < 11; ++i) data.insert(data.end(), {0x80, 0x56, 0x34, 0x12});
  data.insert(data.end(), {0x40 | 53, 3, 0x82, 0xE0, 4, 1, 0, 0x01, 0x10});
  const auto deltas = Decode(data, kMode32Bpp, 8, 3, kCodecRunLengthCached);
  const auto pixels = deltas.Pixels32(17);
  EXPECT_EQ(pixels[11], 0x123456u);  // the run after the explicit colours
  EXPECT_EQ(pixels[12], 0x123457u);
  EXPECT_EQ(pixels[13], 0x133359u);
  EXPECT_EQ(pixels[14], 0x143458u);
  EXPECT_EQ(pixels[15], 0x143458u);
}

TEST(RunLengthBounds, ALastRunPastTheEndIsDroppedWithoutError) {
  // 8 pixels of 32 bits: eight literals and the run of one that every operation has, past the end.
  Bytes data = {0x40 | 47};
  for (uint8_t i = 1; i <= 8; ++i) data.insert(data.end(), {i, 0, 0});
  const auto decoded = Decode(data, kMode32Bpp, 4, 2, kCodecRunLength);
  ASSERT_TRUE(decoded.result);
  EXPECT_EQ(decoded.result.status, CodecStatus::kOk);
  EXPECT_EQ(decoded.Pixels32(8), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(std::all_of(decoded.area.begin() + 32, decoded.area.begin() + decoded.usedSize - 4,
                          [](uint8_t b) { return b == kUntouched; }));
}

TEST(RunLengthBounds, AnAlternatingTerminatorTwoPastTheEndIsDropped) {
  // 0x2A covers five pixels; after four of them 12 are left, and entry 51 (twelve alternating pixels, a run of
  // one and the terminator) passes the end by two.
  const Bytes data = {0x2A, 0x2A, 0x2A, 0x2A, 0x33};
  const auto decoded = Decode(data, kMode8Bpp, 8, 4, kCodecRunLength);
  ASSERT_TRUE(decoded.result);
  EXPECT_EQ(decoded.result.status, CodecStatus::kOk);
  EXPECT_TRUE(std::all_of(decoded.area.begin() + 32, decoded.area.begin() + decoded.usedSize - 4,
                          [](uint8_t b) { return b == kUntouched; }));
}

TEST(RunLengthBounds, WhatTheDataDoNotReachIsZero) {
  struct Case {
    uint32_t mode, width, height, codec;
    Bytes data;
  };
  const Case cases[] = {
      {kMode8Bpp, 8, 8, kCodecRunLength, {0x58, 0x5A}},
      {kMode16Bpp, 16, 4, kCodecRunLengthCached, {0x40 | 24, 0x05}},
      {kMode32Bpp, 8, 8, kCodecRunLength, {0x40 | 24, 1, 2}},  // a literal cut short
      {kMode30Bpp, 8, 8, kCodecRunLength, Repeat(0x55, 100)},  // no decoder for the mode
  };
  for (const Case& c : cases) {
    const auto decoded = Decode(c.data, c.mode, c.width, c.height, c.codec);
    ASSERT_TRUE(decoded.result);
    const Bytes rows = decoded.Rows(decoded.result.stride, c.height);
    EXPECT_TRUE(std::all_of(rows.begin() + 16, rows.end(), [](uint8_t b) { return b == 0; })) << c.mode;
  }
}

TEST(RunLengthBounds, LongRunsAreClippedToThePicture) {
  // A run of 2^32 - 1 pixels is refused by the count check; one of exactly the pixels left passes by one.
  const auto huge = Decode({0x17, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kMode8Bpp, 64, 64, kCodecRunLength);
  ASSERT_TRUE(huge.result);
  EXPECT_EQ(huge.result.status, CodecStatus::kOk);
  const auto exact = Decode({0x58, 7, 0x17, 0xFF, 0xFE, 0x0F}, kMode8Bpp, 64, 64, kCodecRunLength);
  ASSERT_TRUE(exact.result);
  EXPECT_EQ(exact.Rows(64, 64), Repeat(7, 64 * 64));
  EXPECT_TRUE(std::all_of(exact.area.begin() + 4096, exact.area.begin() + exact.usedSize - 4,
                          [](uint8_t b) { return b == kUntouched; }));
}

}  // namespace
}  // namespace ovn::gfx
