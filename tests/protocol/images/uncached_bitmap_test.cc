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

  static constexpr uint32_t kExtraWord = 0xE7A0C8;

  // The start of a frame of 0xC2 (one region, the whole frame), 0xC5 (two regions) or 0xC8 (the extra word, then as
  // 0xC5) with its first piece; the alpha bytes go between the regions and the piece, for a session that takes them.
  static Bytes Start(uint32_t total, uint32_t pieceLength, uint8_t command = 0xC2, const Bytes& alpha = {},
                     uint8_t codec = 0) {
    StreamBuilder b;
    b.U32(total).U8(uint8_t(codec << 4)).U16(4).U16(5).U16(2).U16(3);
    if (command == 0xC8) b.U32(kExtraWord);
    if (command != 0xC2) b.U16(0x8002).U16(0).U16(0).U16(1).U16(1).U16(1).U16(1).U16(2).U16(3);
    b.Raw(alpha).Var(pieceLength).Raw(Bytes(pieceLength, 0x11));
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

// The three starts differ only in what comes between the size and the piece: the EX form's extra word reaches the
// frame block, and its regions are read behind it.
TEST_F(UncachedBitmapTest, EachStartFormReadsItsOwnOperands) {
  for (const uint8_t command : {0xC2, 0xC5, 0xC8}) {
    SCOPED_TRACE(int(command));
    QxUncachedBitmapParams p;
    ASSERT_TRUE(Receive(Start(10, 10, command), command, p));
    ASSERT_TRUE(p.complete);
    EXPECT_EQ(p.frame->extra, command == 0xC8 ? kExtraWord : 0u);
    ASSERT_EQ(p.regions->count, command == 0xC2 ? 1u : 2u);
    EXPECT_EQ(p.regions->regions[command == 0xC2 ? 0 : 1],
              (std::array<uint32_t, 4>{command == 0xC2 ? 0u : 1u, command == 0xC2 ? 0u : 1u, 2, 3}));
    EXPECT_EQ(p.frame->data[9], 0x11) << "the piece follows the operands";
  }
}

// With capability 44 every start carries alpha flags, and with bit 0 the alpha length: the colour data are what
// the alpha plane leaves of the frame, the plane its end. An alpha length beyond the frame is refused.
TEST_F(UncachedBitmapTest, AlphaFieldsOfAStartSplitTheFrame) {
  session->capabilities.flags44.present = 1;
  const struct {
    uint8_t command;
    Bytes alpha;
    bool accepted;
    uint32_t colourLength;
  } cases[] = {
      {0xC2, {0x00}, true, 100},    {0xC2, {0x01, 30}, true, 70},  {0xC5, {0x01, 30}, true, 70},
      {0xC8, {0x01, 100}, true, 0}, {0xC2, {0x01, 101}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.command) << ", alpha length " << (c.alpha.size() > 1 ? c.alpha[1] : 0));
    ResetReceivedUncachedBitmapData();
    QxUncachedBitmapParams p;
    ASSERT_EQ(Receive(Start(100, 100, c.command, c.alpha), c.command, p), c.accepted);
    if (!c.accepted) continue;
    ASSERT_TRUE(p.complete);
    EXPECT_EQ(p.alphaFlags, c.alpha[0]);
    EXPECT_EQ(p.frame->colourLength, c.colourLength);
    EXPECT_EQ(p.alphaLength, 100 - c.colourLength);
    EXPECT_EQ(p.alpha, c.alpha[0] ? p.frame->data + c.colourLength : nullptr);
  }
}

// The pieces of an H.264 frame (codec 6) add to the session's H.264 byte counter; other codecs leave it.
TEST_F(UncachedBitmapTest, H264PiecesCountTheirBytes) {
  const auto h264Bytes = [this] {
    return session->performanceCounters[static_cast<uint32_t>(QxCounter::kH264ByteCount)].load();
  };
  const uint64_t before = h264Bytes();
  QxUncachedBitmapParams p;
  ASSERT_TRUE(Receive(Start(100, 60, 0xC2, {}, 6), 0xC2, p));
  EXPECT_EQ(h264Bytes(), before + 60);
  ASSERT_TRUE(Receive(Piece(40), 0xC3, p));
  EXPECT_EQ(h264Bytes(), before + 100);
  ASSERT_TRUE(Receive(Start(100, 100, 0xC2, {}, 3), 0xC2, p));
  EXPECT_EQ(h264Bytes(), before + 100) << "a JPEG frame";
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
