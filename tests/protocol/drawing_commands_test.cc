// Fills, clips, brushes and screen copies as the current surface receives them.

#include <gtest/gtest.h>

#include "protocol_fixture.h"
#include "recording_display.h"

namespace protocol_test {
namespace {

using ovn::gfx::GfxColor;

class DrawingCommandsTest : public ProtocolTest {
 protected:
  DrawingCommandsTest() { session->display = &display; }
  RecordingSurface& Surface() { return display.Primary(); }

  // A cache with room for the test's objects; the first object gets handle 0.
  void ConfigureCache() {
    auto& geometry = session->bitmapCache.geometry;
    geometry = {};
    geometry.cachePower = 16;
    geometry.handlePower = 8;
    geometry.maxObjectSize = 4096;
    geometry.chunkPower = 30;
    ASSERT_EQ(session->bitmapCache.AllocAndClear(), 0u);
  }
  void AddObject(const Bytes& bytes) { ASSERT_TRUE(session->bitmapCache.AddNewObject(bytes)); }

  RecordingDisplay display;
};

TEST_F(DrawingCommandsTest, FillsTellTheRendererWhichFillItIs) {
  StreamBuilder b;
  b.Command(0x9C).RelRect(10, 10, 5, 5);                   // (10,10)-(15,15), last point (10,10)
  b.Command(0x9D).Rgb(1, 2, 3).RelRect(5, 0, 1, 1);        // (15,10)
  b.Command(0x9E).RelRect(0, 5, 2, 2);                     // (15,15)
  b.Command(0x9F).Rgb(4, 5, 6).RelRect(-15, -15, 64, 64);  // (0,0)
  ASSERT_TRUE(Dispatch(b.Take()));
  const auto& fills = Surface().fills;
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[0].rect, (base::Rect{10, 10, 15, 15}));
  EXPECT_FALSE(fills[0].color);
  EXPECT_EQ(fills[0].clip, 1);
  EXPECT_EQ(fills[0].op.commandByte, 0x9Cu);
  EXPECT_EQ(fills[0].op.flags, 2u);
  EXPECT_EQ(fills[1].rect, (base::Rect{15, 10, 16, 11}));
  EXPECT_EQ(fills[1].color, GfxColor::Rgb(1, 2, 3));
  EXPECT_EQ(fills[1].op.commandByte, 0x9Du);
  EXPECT_EQ(fills[2].clip, 0);
  EXPECT_EQ(fills[2].op.commandByte, 0x9Eu);
  EXPECT_EQ(fills[3].rect, (base::Rect{0, 0, 64, 64}));
  EXPECT_EQ(fills[3].clip, 0);
  EXPECT_EQ(fills[3].op.commandByte, 0x9Du);  // both new-colour fills carry the clipped fill's operation
  EXPECT_EQ(Surface().realizedPalettes, 4);
  EXPECT_EQ(session->drawCount, 4u);
}

TEST_F(DrawingCommandsTest, ColoursFollowTheColourModeOfInit) {
  session->desktopColourCode = 4;
  StreamBuilder b;
  b.Command(0x9D).U8(9).RelRect(0, 0, 1, 1).Command(0x96).U8(200);
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(Surface().fills.at(0).color, GfxColor::Index(9));
  EXPECT_EQ(Surface().brushes, std::vector<uint32_t>{GfxColor::Index(200).Packed()});
}

TEST_F(DrawingCommandsTest, AComplexRegionIsTheBoundingRectangleAndNPlusOneRead) {
  ConfigureCache();
  StreamBuilder region;
  region.U8(5).Pair(100, 50).Var(1).RelRect(0, 0, 10, 10).RelRect(20, 5, 3, 3);
  AddObject(region.Take());
  StreamBuilder b;
  b.Command(0x95).Delta(4, 6).U16(0);
  ASSERT_TRUE(Dispatch(b.Take()));
  ASSERT_EQ(Surface().complexClips.size(), 1u);
  EXPECT_EQ(Surface().complexClips[0], (std::vector<base::Rect>{{4, 6, 104, 56}, {4, 6, 14, 16}, {24, 11, 27, 14}}));
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{4, 6}));  // the object's points stay in the object
}

TEST_F(DrawingCommandsTest, ARegionCountBeyondItsObjectIsRefusedBeforeAnythingIsMade) {
  ConfigureCache();
  StreamBuilder region;
  region.U8(5).Pair(100, 50).Var(0xFFFFFFF0).RelRect(0, 0, 10, 10);
  AddObject(region.Take());
  EXPECT_FALSE(Dispatch(StreamBuilder().Command(0x95).Delta(0, 0).U16(0).Take()));
  EXPECT_TRUE(Surface().complexClips.empty());

  // Let through, the handler finds no rectangles and draws nothing.
  session->protocolStatus = 0;
  session->ignoreValidationErrors = 1;
  session->ignoreExecutionErrors = 1;
  EXPECT_TRUE(Dispatch(StreamBuilder().Command(0x95).Delta(0, 0).U16(0).Take()));
  EXPECT_TRUE(Surface().complexClips.empty());
}

TEST_F(DrawingCommandsTest, ARegionWithoutItsObjectIsRefused) {
  EXPECT_FALSE(Dispatch(StreamBuilder().Command(0x95).Delta(0, 0).U16(3).Take()));
  ConfigureCache();
  session->protocolStatus = 0;
  AddObject({6, 0});  // not a region
  EXPECT_FALSE(Dispatch(StreamBuilder().Command(0x95).Delta(0, 0).U16(0).Take()));
}

TEST_F(DrawingCommandsTest, ClipsAndScreenCopies) {
  StreamBuilder b;
  b.Command(0x94).RelRect(1, 2, 3, 4).Command(0x93);
  b.Command(0xA2).U8(0xCC).RelRect(0, 0, 8, 9).Delta(20, 30);  // source at (1,2); destination (21,32)
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(Surface().simpleClips, (std::vector<base::Rect>{{1, 2, 4, 6}}));
  EXPECT_EQ(Surface().nullClips, 1);
  ASSERT_EQ(Surface().copies.size(), 1u);
  const auto& copy = Surface().copies[0];
  EXPECT_EQ(copy.source, (base::Point{1, 2}));
  EXPECT_EQ(copy.destination, (base::Point{21, 32}));
  EXPECT_EQ(copy.width, 8u);
  EXPECT_EQ(copy.height, 9u);
  EXPECT_EQ(copy.op.commandByte, 0xA2u);
}

TEST_F(DrawingCommandsTest, BlitsWithoutASourceOrFromAnotherSurface) {
  ASSERT_TRUE(display.CmdCreateSurface(1, 16, 16, nullptr));
  StreamBuilder b;
  b.Command(0xA3).U8(0xF0).RelRect(2, 3, 4, 5);                                // pattern copy: only a destination
  b.Command(0xA3).U8(0xCC).U8(0x06).U16(1).Pair(1, 1).Pair(2, 2).Delta(8, 8);  // surface 1, (1,1)-(3,3), to (10,11)
  ASSERT_TRUE(Dispatch(b.Take()));
  const auto& blits = Surface().blits;
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0].destRect, (base::Rect{2, 3, 6, 8}));
  EXPECT_EQ(blits[0].rop, 0xF0);
  EXPECT_EQ(blits[0].op.commandByte, 0xA3u);
  EXPECT_EQ(blits[0].op.flags, 5u);
  EXPECT_EQ(blits[1].sourceSurface, display.GetSurface(1));
  EXPECT_EQ(blits[1].sourceRect, (base::Rect{1, 1, 3, 3}));
  EXPECT_EQ(blits[1].destination, (base::Point{10, 11}));
}

TEST_F(DrawingCommandsTest, WithoutADisplayFillsFailButNewColourFillsDoNot) {
  session->display = nullptr;
  session->ignoreExecutionErrors = 0;
  EXPECT_TRUE(Dispatch(StreamBuilder().Command(0x9F).Rgb(1, 1, 1).RelRect(0, 0, 1, 1).Take()));
  EXPECT_FALSE(Dispatch(StreamBuilder().Command(0x9E).RelRect(0, 0, 1, 1).Take()));
  EXPECT_EQ(session->protocolStatus, kQxFailed);
}

}  // namespace
}  // namespace protocol_test
