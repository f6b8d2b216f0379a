#include "protocol/images/uncached_bitmap.h"

#include <gtest/gtest.h>

#include "images_fixture.h"
#include "server/encoders/bitmap_encoder.h"

namespace images_test {
namespace {

class UncachedBitmapTest : public ImagesTest {
 protected:
  void TearDown() override {
    ResetReceivedUncachedBitmapData();
    ImagesTest::TearDown();
  }

  // The start of a frame of 0xC2 (one region, the whole frame) with its first piece.
  static Bytes Start(uint32_t total, uint32_t pieceLength, uint8_t command = 0xC2) {
    StreamBuilder b;
    b.U32(total).U8(0x00).U16(4).U16(5).U16(2).U16(3);
    if (command == 0xC5) b.U16(0x8002).U16(0).U16(0).U16(1).U16(1).U16(1).U16(1).U16(2).U16(3);
    b.Var(pieceLength).Raw(Bytes(pieceLength, 0x11));
    return b.Take();
  }
  static Bytes Piece(uint32_t length) { return StreamBuilder().Var(length).Raw(Bytes(length, 0x22)).Take(); }

  bool Receive(const Bytes& bytes, uint8_t command, QxUncachedBitmapParams& p) {
    QxCommandStream stream = HandleStream(bytes);
    return Qx2ReceiveUncachedBitmap(stream, p, command);
  }
};

TEST_F(UncachedBitmapTest, AFrameInTwoPiecesCompletesOnTheSecond) {
  QxUncachedBitmapParams first;
  ASSERT_TRUE(Receive(Start(100, 60), 0xC2, first));
  EXPECT_TRUE(first.startedFrame);
  EXPECT_FALSE(first.complete);
  EXPECT_EQ(first.destX, 4);
  EXPECT_EQ(first.destY, 5);
  EXPECT_EQ(first.description.width, 2u);
  EXPECT_EQ(first.description.height, 3u);
  EXPECT_EQ(first.description.colorMode, uint32_t(ovn::gfx::kColorMode24Bpp));
  ASSERT_EQ(first.regions->count, 1u);
  EXPECT_EQ(first.regions->regions[0], (std::array<uint32_t, 4>{0, 0, 2, 3}));

  QxUncachedBitmapParams second;
  ASSERT_TRUE(Receive(Piece(40), 0xC3, second));
  EXPECT_FALSE(second.startedFrame);
  EXPECT_TRUE(second.complete);
  EXPECT_EQ(second.frame->colourLength, 100u);
  EXPECT_EQ(second.frame->data[59], 0x11);
  EXPECT_EQ(second.frame->data[60], 0x22);
}

TEST_F(UncachedBitmapTest, APieceBeyondTheFrameAndItsSlackFails) {
  QxUncachedBitmapParams p;
  ASSERT_TRUE(Receive(Start(100, 0), 0xC2, p));
  EXPECT_FALSE(Receive(Piece(107), 0xC3, p));
  EXPECT_TRUE(Receive(Piece(106), 0xC3, p));
  EXPECT_TRUE(p.complete);
}

TEST_F(UncachedBitmapTest, AStartWhileAFrameIsIncompleteFailsAndTheNextStartSucceeds) {
  QxUncachedBitmapParams p;
  ASSERT_TRUE(Receive(Start(100, 10), 0xC2, p));
  EXPECT_FALSE(Receive(Start(100, 10), 0xC2, p));
  ASSERT_TRUE(Receive(Start(100, 10, 0xC5), 0xC5, p));
  ASSERT_EQ(p.regions->count, 2u);
  EXPECT_EQ(p.regions->flag, 1u);
  EXPECT_EQ(p.regions->regions[1], (std::array<uint32_t, 4>{1, 1, 2, 3}));
}

TEST_F(UncachedBitmapTest, ADeclaredLengthClaimsNoMemoryBeforeItsBytesCome) {
  QxUncachedBitmapParams p;
  ASSERT_TRUE(Receive(Start(0xFFFFFFF0, 4), 0xC2, p));  // four gibibytes promised, four bytes sent
  EXPECT_FALSE(p.complete);
  EXPECT_EQ(p.pieceLength, 4u);
}

TEST_F(UncachedBitmapTest, APieceWithoutAFrameIsRefusedEvenAfterAFrameHasCompleted) {
  QxUncachedBitmapParams p;
  EXPECT_FALSE(Receive(Piece(10), 0xC3, p));
  ASSERT_TRUE(Receive(Start(20, 20), 0xC2, p));
  ASSERT_TRUE(p.complete);
  EXPECT_FALSE(Receive(Piece(10), 0xC3, p));    // not a second helping of the frame just drawn
  ASSERT_TRUE(Receive(Start(20, 0), 0xC2, p));  // an empty first piece still starts a frame
  EXPECT_TRUE(Receive(Piece(20), 0xC3, p));
  EXPECT_TRUE(p.complete);
}

// A raw still frame (codec 0) of BITBLT_IMAGE_AVOID_CACHE_REGION reaches the window in its dirty regions only.
TEST_F(UncachedBitmapTest, AStillFrameIsDrawnInItsDirtyRegions) {
  // 4 x 2 pixels, blue green red each, rows of 12 bytes: red, green, blue, white; then four greys.
  const Bytes pixels = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                        0x40, 0x40, 0x40, 0x50, 0x50, 0x50, 0x60, 0x60, 0x60, 0x70, 0x70, 0x70};
  StreamBuilder b;
  b.Command(0xC5).U32(uint32_t(pixels.size())).U8(0x00).U16(2).U16(1).U16(4).U16(2);
  b.U16(2).U16(0).U16(0).U16(1).U16(1).U16(2).U16(1).U16(9).U16(9);  // (0,0)-(1,1) and (2,1) cut to (4,2)
  b.Var(uint32_t(pixels.size())).Raw(pixels).EndOfFrame();
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(window.At(2, 1), 0xFF0000u);
  EXPECT_EQ(window.At(3, 1), 0u) << "outside both regions";
  EXPECT_EQ(window.At(2, 2), 0u);
  EXPECT_EQ(window.At(4, 2), 0x606060u);
  EXPECT_EQ(window.At(5, 2), 0x707070u);
  EXPECT_EQ(window.At(4, 1), 0u);
}

// The alpha plane of an uncached frame is coded with the 8-bit run-length variant and fills the fourth byte of
// each 32-bit pixel, rows of the plane being as wide as the picture.
TEST_F(UncachedBitmapTest, AnAlphaPlaneFillsTheFourthByteOfEachPixel) {
  constexpr uint32_t kWidth = 8, kHeight = 4;
  Bytes alpha(kWidth * kHeight);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i < 8 ? 0x11 : 0x80 + i);
  const Bytes coded = server::EncodeBitmap(alpha, {ovn::gfx::kColorMode8Bpp, kWidth, kHeight}, 1);
  ASSERT_FALSE(coded.empty());
  std::vector<uint8_t> pixels(kWidth * kHeight * 4, 0xAB);
  ASSERT_TRUE(ApplyAlphaPlane(*session, coded, kWidth, kHeight, 0, ovn::gfx::kColorMode32Bpp, pixels.data()));
  for (size_t i = 0; i < alpha.size(); ++i) {
    EXPECT_EQ(pixels[i * 4 + 3], alpha[i]) << i;
    EXPECT_EQ(pixels[i * 4], 0xAB) << i;
  }
  EXPECT_FALSE(ApplyAlphaPlane(*session, {}, kWidth, kHeight, 0, ovn::gfx::kColorMode32Bpp, pixels.data()));
  EXPECT_FALSE(ApplyAlphaPlane(*session, coded, kWidth, kHeight, 0, ovn::gfx::kColorMode32Bpp, nullptr));
}

}  // namespace
}  // namespace images_test
