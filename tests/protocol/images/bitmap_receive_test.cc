#include <gtest/gtest.h>

#include "images_fixture.h"
#include "protocol/images/color_table.h"
#include "protocol/images/decoded_bitmap_index.h"
#include "server/encoders/bitmap_encoder.h"

namespace images_test {
namespace {

// Two by two, blue green red each: red, green / blue, white.
const Bytes kRawPixels = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF};

TEST_F(ImagesTest, ARawBitmapInTheCacheIsBlittedAndPresented) {
  StreamBuilder b;
  NewObject(b, BitmapObject(kColorCode24, 0, 2, 2, kRawPixels));
  Blit(b, 0, 3, 2);
  b.EndOfFrame();
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(window.At(3, 2), 0xFF0000u);
  EXPECT_EQ(window.At(4, 2), 0x00FF00u);
  EXPECT_EQ(window.At(3, 3), 0x0000FFu);
  EXPECT_EQ(window.At(4, 3), 0xFFFFFFu);
  EXPECT_EQ(session->performanceCounters[uint32_t(QxCounter::kFrameCount)], 1u);
}

TEST_F(ImagesTest, TheSecondUseOfACachedBitmapIsNotDecodedAgain) {
  StreamBuilder b;
  NewObject(b, BitmapObject(kColorCode24, 0, 2, 2, kRawPixels));
  Blit(b, 0, 0, 0);
  Blit(b, 0, 4, 0);
  b.EndOfFrame();
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(session->decodeStaging.indexMisses, 1u);
  EXPECT_EQ(session->decodeStaging.indexHits, 1u);
  EXPECT_EQ(window.At(4, 0), 0xFF0000u);
}

TEST_F(ImagesTest, APurgedBitmapIsDecodedAgain) {
  StreamBuilder b;
  NewObject(b, BitmapObject(kColorCode24, 0, 2, 2, kRawPixels));
  Blit(b, 0, 0, 0);
  b.Command(0xAD).Var(1).U8(0x01);  // keeps object 0 as object 1
  Blit(b, 1, 0, 0);
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(session->decodeStaging.indexMisses, 2u);
  EXPECT_EQ(session->decodeStaging.indexHits, 0u);
}

TEST_F(ImagesTest, AnObjectExtendedAfterItWasDrawnIsDecodedAgain) {
  const Bytes firstRow(kRawPixels.begin(), kRawPixels.begin() + 6);
  const Bytes secondRow(kRawPixels.begin() + 6, kRawPixels.end());
  StreamBuilder b;
  b.Command(0xA7).Var(uint32_t(firstRow.size() + 3)).Raw(BitmapObject(kColorCode24, 0, 2, 2, firstRow));
  Blit(b, 0, 0, 0);
  b.Command(0xA8).Var(uint32_t(secondRow.size())).Raw(secondRow);
  Blit(b, 0, 4, 0);
  b.EndOfFrame();
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(session->decodeStaging.indexMisses, 2u);
  EXPECT_EQ(window.At(4, 1), 0x0000FFu);
  EXPECT_EQ(window.At(5, 1), 0xFFFFFFu);
}

TEST(DecodeRingTest, DecodedBytesAreKeptUntilTheRingWritesOverThem) {
  auto staging = std::make_unique<QxDecodeStaging>();
  uint8_t ring[100] = {};
  staging->ringGeneration = 7;
  staging->ringWrite = ring + 40;
  const QxRingMark mark = MarkDecodeRing(*staging);
  struct Case {
    const char* what;
    uint16_t generation;
    size_t write;
    size_t pixels;
    bool kept;
  };
  const Case cases[] = {
      {"before the mark, no wrap", 7, 80, 10, true},
      {"ahead of the mark, written over", 7, 80, 50, false},
      {"ahead of the mark, not reached", 7, 60, 70, true},
      {"before the mark, the ring came round past it", 8, 30, 10, false},
      {"before the mark, the ring came round short of it", 8, 5, 10, true},
      {"two wraps", 9, 0, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    staging->ringGeneration = c.generation;
    staging->ringWrite = ring + c.write;
    EXPECT_EQ(RingKeptSince(*staging, mark, ring + c.pixels, 20), c.kept);
  }
}

TEST_F(ImagesTest, MonochromeRowsAreHandedOutTwoBytesApart) {
  // Nine pixels a row: 2 bytes packed, decoded 4 bytes apart and compacted to 2. Width 9 takes the two-byte size
  // pair: 0x40 | height - 1, then width - 1.
  ASSERT_TRUE(session->bitmapCache.AddNewObject(Bytes{1, kColorCode1, 0x41, 8, 0xAB, 0x80, 0xCD, 0x00}));
  const Bytes handle = {0, 0};
  QxCommandStream stream = HandleStream(handle);
  QxBitmap bitmap;
  ASSERT_TRUE(Qx2ReceiveBitmap(stream, bitmap));
  EXPECT_EQ(bitmap.description.width, 9u);
  EXPECT_EQ(bitmap.description.height, 2u);
  EXPECT_EQ(bitmap.description.stride, 2u);
  ASSERT_NE(bitmap.bits, nullptr);
  EXPECT_EQ((Bytes{bitmap.bits, bitmap.bits + 4}), (Bytes{0xAB, 0x80, 0xCD, 0x00}));
}

// SET_MOUSE_POINTER as the server sends it: flags, hot spot and the handle of a cached 1-bit shape, the AND mask in
// its upper half and the XOR mask in its lower half.
TEST_F(ImagesTest, AMonochromePointerShapeComesFromTheCache) {
  StreamBuilder b;
  NewObject(b, BitmapObject(kColorCode1, 0, 8, 4, {0xFF, 0x0F, 0x81, 0x00}));
  session->convertMonoCursorToColor = 0;
  b.Command(0x91).U8(1).Pair(3, 2).U16(0);
  ASSERT_TRUE(Dispatch(b.Take()));
  ASSERT_EQ(protocol_test::Recorder().createdPointers.size(), 1u);
  const protocol_test::CreatedPointer& pointer = protocol_test::Recorder().createdPointers.back();
  EXPECT_TRUE(pointer.monochrome);
  EXPECT_EQ(pointer.hotSpotX, 3u);
  EXPECT_EQ(pointer.hotSpotY, 2u);
  EXPECT_EQ(pointer.first.descriptor.height, 2u);
  EXPECT_EQ(pointer.first.bytes, (Bytes{0xFF, 0x00, 0x0F, 0x00}));
  EXPECT_EQ(pointer.second.bytes, (Bytes{0x81, 0x00, 0x00, 0x00}));

  StreamBuilder noShape;
  noShape.Command(0x91).U8(1).Pair(0, 0).U16(7);  // no object 7 in the cache
  EXPECT_FALSE(Dispatch(noShape.Take()));
  EXPECT_EQ(protocol_test::Recorder().createdPointers.size(), 1u);
}

// With capability 44 a cached bitmap carries alpha fields: the flags, the colour data's length, and behind the colour
// data an alpha plane that fills the fourth byte of each pixel of a picture that becomes 32-bit, raw colour data then
// coming four bytes a pixel.
TEST_F(ImagesTest, ACachedBitmapWithAnAlphaPlaneBecomes32BitWithItsAlpha) {
  constexpr uint32_t kWidth = 8, kHeight = 4;
  session->capabilities.flags44 = {1, 0};
  Bytes colour(kWidth * kHeight * 4);
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = uint8_t(i);
  Bytes alpha(kWidth * kHeight);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(0xF0 - i);
  const Bytes plane = server::EncodeBitmap(alpha, {ovn::gfx::kColorMode8Bpp, kWidth, kHeight}, 1);
  ASSERT_FALSE(plane.empty());
  Bytes object = BitmapObject(kColorCode24, 0, kWidth, kHeight, {});
  object.push_back(ovn::gfx::kAlphaFlagPlane);
  const Bytes colourLength = StreamBuilder().Var(uint32_t(colour.size())).Take();
  object.insert(object.end(), colourLength.begin(), colourLength.end());
  object.insert(object.end(), colour.begin(), colour.end());
  object.insert(object.end(), plane.begin(), plane.end());
  ASSERT_TRUE(session->bitmapCache.AddNewObject(object));

  const Bytes handle = {0, 0};
  QxCommandStream stream = HandleStream(handle);
  QxBitmap bitmap;
  ASSERT_TRUE(Qx2ReceiveBitmap(stream, bitmap));
  EXPECT_EQ(bitmap.description.colorMode, uint32_t(ovn::gfx::kColorMode32Bpp));
  ASSERT_NE(bitmap.bits, nullptr);
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
    const uint8_t* pixel = bitmap.bits + size_t{i} * 4;
    EXPECT_EQ(pixel[0], colour[i * 4]) << i;
    EXPECT_EQ(pixel[2], colour[i * 4 + 2]) << i;
    EXPECT_EQ(pixel[3], alpha[i]) << i;
  }
}

// Colour data said to run past the end of the object: the object is malformed, it is not decoded as colour alone,
// and the decoder's status goes to the error policy.
TEST_F(ImagesTest, AnAlphaPlaneWhoseColourLengthPassesTheObjectIsMalformed) {
  constexpr uint32_t kWidth = 2, kHeight = 2;
  session->capabilities.flags44 = {1, 0};
  const Bytes colour(kWidth * kHeight * 4, 0x40);
  Bytes object = BitmapObject(kColorCode24, 0, kWidth, kHeight, {});
  object.push_back(ovn::gfx::kAlphaFlagPlane);
  const Bytes colourLength = StreamBuilder().Var(uint32_t(colour.size() + 1)).Take();
  object.insert(object.end(), colourLength.begin(), colourLength.end());
  object.insert(object.end(), colour.begin(), colour.end());
  ASSERT_TRUE(session->bitmapCache.AddNewObject(object));

  const Bytes handle = {0, 0};
  QxCommandStream stream = HandleStream(handle);
  QxBitmap bitmap;
  Qx2ReceiveBitmap(stream, bitmap);
  EXPECT_EQ(bitmap.bits, nullptr);
  EXPECT_EQ(session->protocolStatus.load(), uint32_t(ovn::gfx::CodecStatus::kMalformed));
}

TEST_F(ImagesTest, HeadersRefuseUnknownColourCodesAndCodecs) {
  struct Case {
    uint8_t format;
    bool accepted;
  };
  const Case cases[] = {{0x00, false}, {0x07, false}, {0x08, false}, {0x09, false}, {0x0B, false},
                        {0x0F, false}, {0xA5, false}, {0x05, true},  {0x45, true},  {0x91, true}};
  for (const Case& c : cases) {
    const Bytes object = {1, c.format, 0x00};
    QxCommandStream stream = HandleStream(object);
    ovn::gfx::BitmapDescription description;
    uint32_t codec = 0;
    EXPECT_EQ(Qx2ReceiveBitmapHeader(stream, description, codec), c.accepted) << std::hex << int(c.format);
  }
  const Bytes wrongKind = {2, 0x05, 0x00};
  QxCommandStream stream = HandleStream(wrongKind);
  ovn::gfx::BitmapDescription description;
  uint32_t codec = 0;
  EXPECT_FALSE(Qx2ReceiveBitmapHeader(stream, description, codec));
}

TEST_F(ImagesTest, ASizePairOfZeroIsOnePixelAndCodecFourFailsOnlyInTheDecoder) {
  ASSERT_TRUE(session->bitmapCache.AddNewObject(BitmapObject(kColorCode24, 4, 1, 1, {1, 2, 3})));
  const Bytes handle = {0, 0};
  QxCommandStream stream = HandleStream(handle);
  QxBitmap bitmap;
  ASSERT_TRUE(Qx2ReceiveBitmap(stream, bitmap));
  EXPECT_EQ(bitmap.description.width, 1u);
  EXPECT_EQ(bitmap.description.height, 1u);
  EXPECT_EQ(bitmap.codec, 4u);
  EXPECT_EQ(bitmap.bits, nullptr);
}

TEST_F(ImagesTest, ColourTablesHoldColoursOrPaletteIndices) {
  ASSERT_TRUE(session->bitmapCache.AddNewObject(Bytes{3, 1, 10, 20, 30, 40, 50, 60}));
  ASSERT_TRUE(session->bitmapCache.AddNewObject(Bytes{4, 2, 7, 8, 9}));
  ASSERT_TRUE(session->bitmapCache.AddNewObject(Bytes{5, 0, 1}));
  ASSERT_TRUE(session->bitmapCache.AddNewObject(Bytes{3, 5, 1, 2}));  // six colours promised, two bytes given
  std::array<QxColor, 256> table{};
  uint32_t count = 0;
  const Bytes handles = {0, 0, 1, 0, 2, 0, 3, 0};
  QxCommandStream stream = HandleStream(handles);
  ASSERT_TRUE(ReceiveColorTable(stream, count, table));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(table[1], QxColor::Rgb(40, 50, 60));
  ASSERT_TRUE(ReceiveColorTable(stream, count, table));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(table[2], QxColor::Index(9));
  EXPECT_FALSE(ReceiveColorTable(stream, count, table));
  EXPECT_FALSE(ReceiveColorTable(stream, count, table));
}

}  // namespace
}  // namespace images_test

namespace images_test {
namespace {

TEST_F(ImagesTest, TheFrameDecoderReportsThePaddedStrideOfItsRows) {
  ovn::gfx::BitmapDescription description;
  description.width = 2;
  description.height = 2;
  description.colorMode = ovn::gfx::kColorMode24Bpp;
  uint8_t* pixels = nullptr;
  uint32_t size = 0;
  const Bytes raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(Qx2DecodeFrame(*session, 0, false, raw, description, pixels, size));
  EXPECT_EQ(description.stride, 8u);  // two 3-byte pixels, rows on 4 bytes
  EXPECT_EQ((Bytes{pixels + 8, pixels + 14}), (Bytes{7, 8, 9, 10, 11, 12}));
  EXPECT_FALSE(Qx2DecodeFrame(*session, 5, false, raw, description, pixels, size));  // not decoded here
  EXPECT_FALSE(Qx2DecodeFrame(*session, 0, false, {}, description, pixels, size));
  description.width = ovn::gfx::kMaxSurfaceSide + 1;  // no surface could show it: not even room is asked for
  description.height = 1;
  EXPECT_FALSE(Qx2DecodeFrame(*session, 0, false, raw, description, pixels, size));
}

}  // namespace
}  // namespace images_test
