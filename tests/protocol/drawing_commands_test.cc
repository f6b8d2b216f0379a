// Fills, clips, brushes and screen copies as the current surface receives them.

#include <gtest/gtest.h>

#include "protocol/commands/fill_commands.h"
#include "protocol/commands/text_commands.h"
#include "protocol_fixture.h"
#include "recording_display.h"

namespace protocol_test {
namespace {

using ovn::gfx::GfxColor;

// Gives the session a display that records what it is told, so a test can send commands and then
// read back the calls that its primary surface received. Some tests skip the stream and call a
// handler with parameters of their own, for cases that are easier to state as decoded values.
class DrawingCommandsTest : public ProtocolTest {
 protected:
  DrawingCommandsTest() { session->display = &display; }
  RecordingSurface& Surface() { return display.Primary(); }

  // A cache with room for the test's objects; the first object gets handle 0.
  void ConfigureCache() {
    // The geometry must be set before AllocAndClear, which builds the cache from it. A failed
    // ASSERT in this helper leaves the helper alone, not the test that called it.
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
  // Rectangles are relative to the last point, which stays at the origin of the one before. The
  // second therefore starts at (10 + 5, 10 + 0) = (15, 10) and not at the first one's far corner,
  // and -15, -15 leads the last one back to (0, 0).
  b.Command(0x9C).RelRect(10, 10, 5, 5);                   // (10,10)-(15,15), last point (10,10)
  b.Command(0x9D).Rgb(1, 2, 3).RelRect(5, 0, 1, 1);        // (15,10)
  b.Command(0x9E).RelRect(0, 5, 2, 2);                     // (15,15)
  b.Command(0x9F).Rgb(4, 5, 6).RelRect(-15, -15, 64, 64);  // (0,0)
  ASSERT_TRUE(Dispatch(b.Take()));
  const auto& fills = Surface().fills;
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[0].rect, (base::Rect{10, 10, 15, 15}));
  // A fill without a colour of its own passes none on, which leaves the choice to the surface's
  // current brush.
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
  // One palette call for each of the four fills.
  EXPECT_EQ(Surface().realizedPalettes, 4);
  EXPECT_EQ(session->drawCount, 4u);
}

TEST_F(DrawingCommandsTest, ColoursFollowTheColourModeOfInit) {
  // In this mode a colour is a single byte, a palette index. With three-byte colours the same
  // stream would be read out of step.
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
  // The leading 5 marks a region. The region is 100 by 50, and the count 1 stands for two
  // rectangles. The second starts at (20, 5) relative to the first one's origin.
  region.U8(5).Pair(100, 50).Var(1).RelRect(0, 0, 10, 10).RelRect(20, 5, 3, 3);
  AddObject(region.Take());
  StreamBuilder b;
  // Places handle 0 at (4, 6), which is added to all three rectangles: the bounds become (4,
  // 6)-(104, 56) and the second rectangle (24, 11)-(27, 14).
  b.Command(0x95).Delta(4, 6).U16(0);
  ASSERT_TRUE(Dispatch(b.Take()));
  ASSERT_EQ(Surface().complexClips.size(), 1u);
  EXPECT_EQ(Surface().complexClips[0], (std::vector<base::Rect>{{4, 6, 104, 56}, {4, 6, 14, 16}, {24, 11, 27, 14}}));
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{4, 6}));  // the object's points stay in the object
}

TEST_F(DrawingCommandsTest, ARegionCountBeyondItsObjectIsRefusedBeforeAnythingIsMade) {
  ConfigureCache();
  StreamBuilder region;
  // The object holds one rectangle and claims 0xFFFFFFF0 + 1. The count has to be checked against
  // the bytes that are there before room is made for the list.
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
  // There is no cache at all yet, so handle 3 leads nowhere. The second half has a valid handle 0,
  // but its object starts with 6 instead of the 5 of a region.
  EXPECT_FALSE(Dispatch(StreamBuilder().Command(0x95).Delta(0, 0).U16(3).Take()));
  ConfigureCache();
  session->protocolStatus = 0;
  AddObject({6, 0});  // not a region
  EXPECT_FALSE(Dispatch(StreamBuilder().Command(0x95).Delta(0, 0).U16(0).Take()));
}

TEST_F(DrawingCommandsTest, ClipsAndScreenCopies) {
  StreamBuilder b;
  // The clip's rectangle also moves the last point to (1, 2), and 0x93 leaves it there. So the
  // copy's source, given as (0, 0), is (1, 2), and its destination counts from that source: 1 + 20
  // and 2 + 30.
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
  // The second blit names surface 1 as its source, so it must exist before the buffer is
  // dispatched.
  ASSERT_TRUE(display.CmdCreateSurface(1, 16, 16, nullptr));
  StreamBuilder b;
  b.Command(0xA3).U8(0xF0).RelRect(2, 3, 4, 5);                                // pattern copy: only a destination
  b.Command(0xA3).U8(0xCC).U8(0x06).U16(1).Pair(1, 1).Pair(2, 2).Delta(8, 8);  // surface 1, (1,1)-(3,3), to (10,11)
  ASSERT_TRUE(Dispatch(b.Take()));
  const auto& blits = Surface().blits;
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0].destRect, (base::Rect{2, 3, 6, 8}));
  // 0xF0 uses the pattern and no source, so the stream holds a destination rectangle and nothing
  // else.
  EXPECT_EQ(blits[0].rop, 0xF0);
  EXPECT_EQ(blits[0].op.commandByte, 0xA3u);
  EXPECT_EQ(blits[0].op.flags, 5u);
  EXPECT_EQ(blits[1].sourceSurface, display.GetSurface(1));
  EXPECT_EQ(blits[1].sourceRect, (base::Rect{1, 1, 3, 3}));
  // The source points on another surface are absolute and do not move the last point. The
  // destination still counts from the first blit's origin: (2, 3) + (8, 8).
  EXPECT_EQ(blits[1].destination, (base::Point{10, 11}));
}

// A notification that names no bitmap tells the server of a bitmap blit's rectangle; a screen copy's resizes the
// graphics mode instead, which sends nothing.
TEST_F(DrawingCommandsTest, ABlitsNotifiedRectangleGoesUpstreamAndAScreenCopysDoesNot) {
  // Stays set for both commands, so the difference in what goes upstream comes from the command
  // alone.
  Surface().notification = {.notify = 1, .left = 2, .top = 3, .right = 6, .bottom = 8};
  ASSERT_TRUE(Dispatch(StreamBuilder().Command(0xA2).U8(0xCC).RelRect(0, 0, 8, 9).Delta(20, 30).Take()));
  EXPECT_TRUE(Packets().empty());
  ASSERT_TRUE(Dispatch(StreamBuilder().Command(0xA3).U8(0xF0).RelRect(2, 3, 4, 5).Take()));
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Packets()[0].at(0), 24);
}

TEST_F(DrawingCommandsTest, WithoutADisplayFillsFailButNewColourFillsDoNot) {
  session->display = nullptr;
  session->ignoreExecutionErrors = 0;
  // Must come before the failing fill: that one leaves a status behind, and any later buffer would
  // be refused whatever it holds.
  EXPECT_TRUE(Dispatch(StreamBuilder().Command(0x9F).Rgb(1, 1, 1).RelRect(0, 0, 1, 1).Take()));
  EXPECT_FALSE(Dispatch(StreamBuilder().Command(0x9E).RelRect(0, 0, 1, 1).Take()));
  EXPECT_EQ(session->protocolStatus, kQxFailed);
}

// The forwarder's own outcome is traced, not passed on: only a missing display fails a drawing command.
TEST_F(DrawingCommandsTest, WithoutACurrentSurfaceDrawingCommandsDoNotFailTheSession) {
  // The display itself is there and just has no current surface, unlike in the test above where
  // the session has no display.
  display.withoutCurrentSurface = true;
  session->ignoreExecutionErrors = 0;
  StreamBuilder b;
  b.Command(0x9C).RelRect(0, 0, 1, 1);
  b.Command(0x96).Rgb(1, 2, 3);
  b.Command(0x94).RelRect(1, 2, 3, 4);
  b.Command(0xA2).U8(0xCC).RelRect(0, 0, 8, 9).Delta(20, 30);
  // One buffer carries a fill, a brush, a clip and a copy, so a failure of any of them would show
  // in the result and in the status.
  EXPECT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(session->protocolStatus, kQxDone);
  EXPECT_TRUE(Surface().fills.empty());
}

TEST_F(DrawingCommandsTest, AOneBitPatternReachesTheRendererAsFourBitsAPixel) {
  // 8 x 2, two-byte rows: only the first byte of each row is pixels.
  const Bytes rows = {0x80, 0xEE, 0xA5, 0xEE};
  QxPatternBrushParams p;
  // The last value is the stride of 2, twice what eight one-bit pixels need. The 0xEE bytes are
  // padding and must not show up in the result.
  p.pattern.description = {8, 2, ovn::gfx::kColorMode1Bpp, 0, nullptr, 2};
  p.pattern.bits = rows.data();
  p.originX = 3;
  p.originY = 4;
  EXPECT_EQ(Qx2CmdNewPatternBrush(*session, p), kQxDone);
  ASSERT_EQ(Surface().patterns.size(), 1u);
  const auto& brush = Surface().patterns[0];
  EXPECT_EQ(brush.description.colorMode, uint32_t{ovn::gfx::kColorMode4Bpp});
  EXPECT_EQ(brush.description.stride, 4u);
  // Each bit becomes a four-bit pixel of 0 or 1: 0x80 is 1000 0000 and gives 10 00 00 00, 0xA5 is
  // 1010 0101 and gives 10 10 01 01. Eight pixels of four bits make the new stride of 4.
  EXPECT_EQ(brush.bits, (Bytes{0x10, 0x00, 0x00, 0x00, 0x10, 0x10, 0x01, 0x01}));
  EXPECT_EQ(brush.originX, 3u);
  EXPECT_EQ(brush.originY, 4u);

  // Other depths go through as they are.
  const Bytes nibbles = {0x12, 0x34};
  // The same parameters are used again with a new description and new bits, two bytes in one row;
  // both bytes arrive, though the four pixels fill them exactly.
  p.pattern.description = {4, 1, ovn::gfx::kColorMode4Bpp, 0, nullptr, 2};
  p.pattern.bits = nibbles.data();
  EXPECT_EQ(Qx2CmdNewPatternBrush(*session, p), kQxDone);
  ASSERT_EQ(Surface().patterns.size(), 2u);
  EXPECT_EQ(Surface().patterns[1].bits, nibbles);
  EXPECT_EQ(Surface().patterns[1].description.stride, 2u);
}

TEST_F(DrawingCommandsTest, APatternThatDidNotDecodeSetsNoBrushAndWithoutADisplayItFails) {
  QxPatternBrushParams p;
  // The bits stay null, as after a bitmap that could not be decoded. That skips the brush and
  // still counts as done, so the session goes on.
  p.pattern.description = {8, 8, ovn::gfx::kColorMode1Bpp, 0, nullptr, 2};
  EXPECT_EQ(Qx2CmdNewPatternBrush(*session, p), kQxDone);
  EXPECT_TRUE(Surface().patterns.empty());
  session->display = nullptr;
  // The pattern still has no bits, yet the answer is now a failure: the missing display is what
  // decides.
  EXPECT_EQ(Qx2CmdNewPatternBrush(*session, p), kQxFailed);
}

TEST_F(DrawingCommandsTest, TextHandsEachGlyphWithItsBitsToTheRenderer) {
  const Bytes bits = {0xF0, 0x90, 0xF0};
  QxTextOutParams p;
  p.bounds = {1, 2, 30, 40};
  p.originX = 5;
  p.originY = 6;
  // Height comes before width, then two pairs of offsets, the handle and the bits. The second
  // glyph has no bits and must still be handed on, with a length of 0, so that the renderer gets
  // its handle.
  p.glyphs = {{3, 4, 0, -2, 5, 0, 7, bits}, {1, 1, 1, 1, 2, 0, 8, {}}};
  // Set by hand because no parser runs here; it has to match the list above.
  p.count = 2;
  EXPECT_EQ(Qx2CmdTextOut(*session, p), kQxDone);
  ASSERT_EQ(Surface().texts.size(), 1u);
  const auto& [text, glyphs] = Surface().texts[0];
  EXPECT_EQ(text.bounds, p.bounds);
  EXPECT_EQ(text.originX, 5);
  EXPECT_EQ(text.originY, 6);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].height, 3u);
  EXPECT_EQ(glyphs[0].width, 4u);
  EXPECT_EQ(glyphs[0].dy1, -2);
  EXPECT_EQ(glyphs[0].dx2, 5);
  EXPECT_EQ(glyphs[0].handle, 7);
  // The same address, so the glyph refers to the caller's bytes and does not copy them. They must
  // stay valid during the call.
  EXPECT_EQ(glyphs[0].bits, bits.data());
  EXPECT_EQ(glyphs[0].bitsLength, 3u);
  EXPECT_EQ(glyphs[1].handle, 8);
  EXPECT_EQ(glyphs[1].bitsLength, 0u);
}

TEST_F(DrawingCommandsTest, PathsAndGradientsReachTheRendererAsParsed) {
  StreamBuilder b;
  // The count 1 stands for two segments of two points each. Each delta counts from the point
  // before: from a start at x = 3 the points lie at 4, 6, 9 and 13, so the second segment is 13 -
  // 9 = 4 wide.
  b.Command(0xA5).U8(0x81).Delta(3, 3).U16(1).Delta(1, 1).Delta(2, 2).Delta(3, 3).Delta(4, 4);
  // The other kind of path, with a colour of its own. It decodes to one subpath of two items, the
  // first with code 0x41 and the second with the value 300.
  b.Command(0xA5).U8(0x90).Rgb(1, 2, 3).Delta(0, 0).U8(0).U8(0).U8(1).U8(0x41).U8(0x00).Var(300);
  b.Command(0xC4).Var(0).U8(2).Var(3);
  // Three vertices, each a delta and then red, green and blue as 16-bit words. The 5 checked below
  // is therefore the green of the last vertex.
  b.Delta(0, 0).U16(0x100).U16(0x200).U16(0x300).Delta(9, 0).U16(1).U16(2).U16(3).Delta(0, 9).U16(4).U16(5).U16(6);
  // One triangle, then the three vertex numbers it joins. The triangle count itself is not part of
  // the mesh that the surface receives.
  b.Var(1).Var(0).Var(1).Var(2);
  ASSERT_TRUE(Dispatch(b.Take()));

  const auto& paths = Surface().paths;
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].path.flags & ovn::gfx::GfxPath::kKindMask, ovn::gfx::GfxPath::kSegments);
  EXPECT_EQ(paths[0].path.count, 2u);
  ASSERT_EQ(paths[0].segments.size(), 2u);
  EXPECT_EQ(paths[0].path.startX, paths[0].segments[0].x0 - 1);
  EXPECT_EQ(paths[0].segments[1].x1 - paths[0].segments[1].x0, 4);
  ASSERT_EQ(paths[1].subpaths.size(), 1u);
  EXPECT_EQ(paths[1].path.color, GfxColor::Rgb(1, 2, 3));
  ASSERT_EQ(paths[1].subpaths[0].size(), 2u);
  EXPECT_EQ(paths[1].subpaths[0][0].code, 0x41);
  EXPECT_EQ(paths[1].subpaths[0][1].value, 300u);

  ASSERT_EQ(Surface().gradients.size(), 1u);
  const auto& gradient = Surface().gradients[0];
  EXPECT_EQ(gradient.mode, ovn::gfx::kGradientTriangles);
  ASSERT_EQ(gradient.vertices.size(), 3u);
  EXPECT_EQ(gradient.vertices[0].red, 0x100);
  EXPECT_EQ(gradient.vertices[0].blue, 0x300);
  EXPECT_EQ(gradient.vertices[2].green, 5);
  EXPECT_EQ(gradient.mesh, (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(DrawingCommandsTest, TextTrackingReachesTheSurfaceOnlyWhenNegotiated) {
  const auto commands = [] {
    StreamBuilder b;
    b.Command(0xC7).Pair(4, 5).Delta(10, 20);
    return b.Take();
  };
  // Without the capability the command succeeds and does nothing, but its operands must be taken
  // all the same, or later relative coordinates would count from the wrong point.
  ASSERT_TRUE(Dispatch(commands()));
  EXPECT_TRUE(Surface().trackingDeletes.empty());
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{10, 20}));  // the operands were still read

  session->capabilities.textTracking.present = 1;
  ASSERT_TRUE(Dispatch(commands()));
  // The last point was already at (10, 20), so the same delta now gives (20, 40); 4 and 5 are the
  // size from the pair.
  EXPECT_EQ(Surface().trackingDeletes, (std::vector<std::array<uint32_t, 4>>{{20, 40, 4, 5}}));

  const Bytes pixels(4 * 2 * 3, 0xFF);
  QxTextTrackingDrawParams draw;
  // Two pixels of four bytes make the stride of 8, and three rows of it are the 24 bytes that the
  // surface is told about.
  draw.bitmap.description = {2, 3, ovn::gfx::kColorMode32Bpp, 0, nullptr, 8};
  draw.x = 7;
  draw.y = 9;
  EXPECT_EQ(Qx2CmdTextTrackingDraw(*session, draw), kQxDone);  // no pixels: nothing drawn
  EXPECT_TRUE(Surface().trackedTexts.empty());
  draw.bitmap.bits = pixels.data();
  EXPECT_EQ(Qx2CmdTextTrackingDraw(*session, draw), kQxDone);
  ASSERT_EQ(Surface().trackedTexts.size(), 1u);
  EXPECT_EQ(Surface().trackedTexts[0].x, 7u);
  EXPECT_EQ(Surface().trackedTexts[0].byteCount, 24u);

  // The capability is still set and the bitmap has its pixels, so the missing display is the one
  // reason left for both failures.
  session->display = nullptr;
  EXPECT_EQ(Qx2CmdTextTrackingDraw(*session, draw), kQxFailed);
  QxTextTrackingDeleteParams erase;
  EXPECT_EQ(Qx2CmdTextTrackingDelete(*session, erase), kQxFailed);
}

}  // namespace
}  // namespace protocol_test
