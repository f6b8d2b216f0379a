#include "protocol/images/uncached_bitmap.h"

#include <gtest/gtest.h>

#include "images_fixture.h"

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

}  // namespace
}  // namespace images_test
