// Whole command streams through the dispatcher, the real display and the software renderer: what the window shows.

#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "gfx/gfx_render.h"
#include "gfx/shared_gfx.h"
#include "gfx/window.h"
#include "protocol/commands/init_command.h"
#include "protocol/protocol_mutex.h"
#include "protocol/visually_ready.h"
#include "protocol_fixture.h"

namespace protocol_test {
namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;

class Window final : public ovn::gfx::GfxWindow {
 public:
  void Present(const ovn::gfx::WindowFrame& frame) override {
    ++presents;
    width = frame.width;
    pixels.resize(size_t(frame.width) * frame.height);
    for (const base::Rect& r : frame.changed)
      for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
          const uint8_t* p = frame.pixels + size_t(y) * frame.stride + size_t(x) * 4;
          pixels[size_t(y) * width + x] = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
  }
  uint32_t At(int32_t x, int32_t y) const { return pixels.at(size_t(y) * width + x); }

  int presents = 0;
  uint32_t width = 0;
  std::vector<uint32_t> pixels;
};

class SessionPixelsTest : public ProtocolTest {
 protected:
  static constexpr uint32_t kWidth = 64;
  static constexpr uint32_t kHeight = 32;

  ~SessionPixelsTest() override { Qx2Stop(*session); }

  // INIT, then what the session start does: the display takes a renderer on the test's window.
  void Start(uint8_t colourMode = 5) {
    StreamBuilder b;
    b.Command(0x90).U8(2).U32(1).U8(colourMode).Pair(kWidth, kHeight).Var(22).Var(14).Var(65536).Var(0).Var(0);
    ASSERT_TRUE(Dispatch(b.Take()));
    ASSERT_NE(session->display, nullptr);
    ovn::gfx::RendererParams params;
    params.window = window.Handle();
    params.width = kWidth;
    params.height = kHeight;
    ASSERT_TRUE(session->display->Initialize(ovn::gfx::make_shared_gfx(GfxInitRenderer(&params))));
  }

  // A pixel of the primary surface, read back as the readers of shared surfaces read it.
  uint32_t SurfacePixel(int32_t x, int32_t y) {
    uint8_t bgrx[4] = {};
    auto* display = static_cast<ovn::gfx::Display*>(session->display);
    EXPECT_TRUE(display->CopyBitmap(0, {x, y, x + 1, y + 1}, false, bgrx, 4, 0));
    return uint32_t{bgrx[2]} << 16 | uint32_t{bgrx[1]} << 8 | bgrx[0];
  }

  Window window;
};

TEST_F(SessionPixelsTest, FillsAndClipsReachTheWindowAtTheEndOfTheFrame) {
  Start();
  StreamBuilder b;
  b.Command(0x9D).Rgb(0xFF, 0, 0).RelRect(10, 10, 10, 10);     // red (10,10)-(20,20)
  b.Command(0x94).RelRect(20, 0, 4, 4);                        // clip to (30,10)-(34,14)
  b.Command(0x9D).Rgb(0, 0, 0xFF).RelRect(-10, -10, 40, 40);   // blue through the clip only
  b.Command(0x9F).Rgb(0xFF, 0xFF, 0xFF).RelRect(40, 0, 2, 2);  // white, unclipped, at (60,0)
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(window.presents, 0);

  ASSERT_TRUE(Dispatch(StreamBuilder().EndOfFrame().Take()));
  ASSERT_GE(window.presents, 1);
  EXPECT_EQ(window.At(10, 10), kRed);
  EXPECT_EQ(window.At(19, 19), kRed);
  EXPECT_EQ(window.At(20, 20), kBlack);
  EXPECT_EQ(window.At(30, 10), kBlue);
  EXPECT_EQ(window.At(29, 10), kBlack);
  EXPECT_EQ(window.At(34, 10), kBlack);
  EXPECT_EQ(window.At(61, 1), kWhite);
}

// The frame's time runs from a buffer's first command to its end or to an end of frame, whichever way the buffer
// ends; between buffers it stands still.
TEST_F(SessionPixelsTest, CommandsAreTimedIntoTheFrameUntilTheirBufferEnds) {
  Start();
  const ovn::gfx::TimingAccumulator& frame = session->display->GetRenderer()->FrameTiming()->totalFrameTime;
  const auto fills = [](StreamBuilder& b) {
    for (int i = 0; i < 3; ++i) b.Command(0x9D).Rgb(0xFF, 0, 0).RelRect(1, 1, 2, 2);
  };
  StreamBuilder plain;
  fills(plain);
  ASSERT_TRUE(Dispatch(plain.Take()));
  EXPECT_EQ(frame.startNs, 0);
  EXPECT_GT(frame.totalNs, 0);

  StreamBuilder ended;
  fills(ended);
  ended.EndOfFrame();
  fills(ended);
  ASSERT_TRUE(Dispatch(ended.Take()));
  EXPECT_EQ(frame.startNs, 0);
  EXPECT_GT(frame.totalNs, 0);  // the fills after the end of frame are timed anew

  StreamBuilder failed;
  fills(failed);
  failed.U8(0xD1);
  EXPECT_FALSE(Dispatch(failed.Take()));
  EXPECT_EQ(frame.startNs, 0);
}

TEST_F(SessionPixelsTest, AScreenCopyMovesPixels) {
  Start();
  StreamBuilder b;
  b.Command(0x9D).Rgb(0xFF, 0, 0).RelRect(0, 0, 4, 4);
  b.Command(0xA2).U8(0xCC).RelRect(0, 0, 4, 4).Delta(40, 20);
  b.EndOfFrame();
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(window.At(40, 20), kRed);
  EXPECT_EQ(window.At(43, 23), kRed);
  EXPECT_EQ(window.At(44, 24), kBlack);
}

TEST_F(SessionPixelsTest, AFillInA15BitModeWidensItsChannels) {
  Start(4);
  StreamBuilder b;
  b.Command(0x9D).U16(0x7C00).RelRect(0, 0, 2, 2).EndOfFrame();  // red 31
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(window.At(1, 1), kRed);
}

TEST_F(SessionPixelsTest, ARepeatedInitStartsFromBlack) {
  Start();
  ASSERT_TRUE(Dispatch(StreamBuilder().Command(0x9D).Rgb(0xFF, 0, 0).RelRect(0, 0, 8, 8).EndOfFrame().Take()));
  EXPECT_EQ(window.At(1, 1), kRed);
  Start();
  ASSERT_TRUE(Dispatch(StreamBuilder().Command(0x9D).Rgb(0, 0, 0xFF).RelRect(20, 0, 1, 1).EndOfFrame().Take()));
  EXPECT_EQ(SurfacePixel(1, 1), kBlack);
  EXPECT_EQ(window.At(20, 0), kBlue);
}

TEST_F(SessionPixelsTest, ASyncPointKeepsThePixels) {
  Start();
  ASSERT_TRUE(Dispatch(StreamBuilder().Command(0x9D).Rgb(0xFF, 0, 0).RelRect(0, 0, 8, 8).EndOfFrame().Take()));
  ASSERT_TRUE(
      Dispatch(StreamBuilder().Command(0xCE).Command(0x9D).Rgb(0, 0, 0xFF).RelRect(30, 0, 1, 1).EndOfFrame().Take()));
  EXPECT_EQ(window.At(1, 1), kRed);
  EXPECT_EQ(window.At(30, 0), kBlue);
}

TEST_F(SessionPixelsTest, PalettedFillsTakeThePaletteTheServerSet) {
  Start(3);
  StreamBuilder b;
  b.Command(0xA6).Var(8).Raw({3, 1, 0xFF, 0, 0, 0, 0, 0xFF});  // a colour table object: red, blue
  b.Command(0x9B).U8(5).U16(0);                                // entries 5 and 6
  b.Command(0x9D).U8(5).RelRect(0, 0, 2, 2).Command(0x9D).U8(6).RelRect(4, 0, 2, 2).EndOfFrame();
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(window.At(1, 1), kRed);
  EXPECT_EQ(window.At(5, 1), kBlue);

  // A range that runs past the palette is refused.
  EXPECT_FALSE(Dispatch(StreamBuilder().Command(0x9B).U8(255).U16(0).Take()));
}

TEST_F(SessionPixelsTest, ABlitOfARawCachedBitmap) {
  Start();
  // A 2 x 2 bitmap of 32 bits a pixel (colour code 6, codec 0): blue, green, red, unused, top row first.
  const Bytes pixels{0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
  StreamBuilder b;
  b.Command(0xA6).Var(static_cast<uint32_t>(3 + pixels.size())).U8(1).U8(0x06).U8(0x09).Raw(pixels);
  b.Command(0xA3).U8(0xCC).U8(0).U16(0).Delta(10, 5).EndOfFrame();
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(window.At(10, 5), kRed);
  EXPECT_EQ(window.At(11, 5), kBlue);
  EXPECT_EQ(window.At(10, 6), kWhite);
  EXPECT_EQ(window.At(11, 6), kBlack);
  EXPECT_EQ(window.At(12, 5), kBlack);
}

// TEXTOUT draws glyphs from cached glyph objects (kind 2: size, offset from the pen, advance of the pen, then the
// bits); an object of another kind among them rejects the command.
TEST_F(SessionPixelsTest, TextDrawsCachedGlyphsAndRefusesAnObjectOfAnotherKind) {
  Start();
  // Object 0: a glyph 3 wide and 2 high, drawn 1 right of the pen, which then moves on by 4: X.X / .X.
  StreamBuilder glyph;
  glyph.U8(2).Pair(3, 2).Delta(1, 0).Delta(4, 0).U8(0b10100000).U8(0b01000000);
  const Bytes glyphObject = glyph.Take();
  StreamBuilder objects;
  objects.Command(0xA6).Var(static_cast<uint32_t>(glyphObject.size())).Raw(glyphObject);
  // Object 1: a bitmap.
  objects.Command(0xA6).Var(3 + 16).U8(1).U8(0x06).U8(0x09).Raw(Bytes(16, 0x80));
  objects.Command(0x99).Rgb(0xFF, 0, 0);
  ASSERT_TRUE(Dispatch(objects.Take()));

  StreamBuilder text;
  text.Command(0xA4).RelRect(0, 0, 16, 8).U8(1).Delta(2, 3).U16(0).U16(0).EndOfFrame();
  ASSERT_TRUE(Dispatch(text.Take()));
  // Pens at x = 2 and 6 on row 3.
  const std::pair<int, int> lit[] = {{3, 3}, {5, 3}, {4, 4}, {7, 3}, {9, 3}, {8, 4}};
  for (const auto& [x, y] : lit) EXPECT_EQ(window.At(x, y), kRed) << x << ", " << y;
  EXPECT_EQ(window.At(4, 3), kBlack);
  EXPECT_EQ(window.At(6, 3), kBlack);

  StreamBuilder otherKind;
  otherKind.Command(0xA4).RelRect(0, 0, 16, 8).U8(1).Delta(2, 3).U16(0).U16(1);
  EXPECT_FALSE(Dispatch(otherKind.Take()));
  EXPECT_EQ(session->protocolStatus, kQxParseFailed);
}

TEST_F(SessionPixelsTest, TrickBlitsDrawACachedBitmapWholeOrInPart) {
  Start();
  const Bytes pixels{0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
  StreamBuilder b;
  b.Command(0xA6).Var(static_cast<uint32_t>(3 + pixels.size())).U8(1).U8(0x06).U8(0x09).Raw(pixels);
  b.Command(0xA1).U16(0).Delta(30, 10);                       // whole, at (30,10)
  b.Command(0xA0).Pair(1, 0).Pair(1, 2).U16(0).Delta(10, 0);  // its right column, at (40,10)
  b.EndOfFrame();
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(window.At(30, 10), kRed);
  EXPECT_EQ(window.At(31, 10), kBlue);
  EXPECT_EQ(window.At(30, 11), kWhite);
  EXPECT_EQ(window.At(40, 10), kBlue);
  EXPECT_EQ(window.At(40, 11), kBlack);
  EXPECT_EQ(window.At(41, 10), kBlack);
}

// A decoder reports malformed data through the session's status; the command that met it fails the session.
TEST_F(SessionPixelsTest, ABitmapThatDoesNotDecodeEndsTheSession) {
  Start();
  StreamBuilder b;
  // 8 x 8 pixels of 8 bits, run-length coded; the count's extension is cut short.
  b.Command(0xA6).Var(8).U8(1).U8(0x13).U8(0x3F).Raw({0x58, 0x5A, 0x57, 0xFF, 40});
  b.Command(0xA3).U8(0xCC).U8(0).U16(0).Delta(0, 0);
  EXPECT_FALSE(Dispatch(b.Take()));
  EXPECT_NE(session->protocolStatus, 0u);
}

TEST_F(SessionPixelsTest, APalettedTrickBitmapLooksItsIndexesUpInThePalette) {
  Start();
  StreamBuilder b;
  b.Command(0xA6).Var(5).Raw({3, 0, 0xFF, 0, 0});              // handle 0: a colour table of one colour, red
  b.Command(0x9B).U8(1).U16(0);                                // palette entry 1 is red
  b.Command(0xA6).Var(5).U8(1).U8(0x03).U8(0x01).Raw({1, 0});  // handle 1: 2 x 1 pixels of 8 bits, raw
  b.Command(0xA1).U16(1).Delta(50, 20).EndOfFrame();
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(window.At(50, 20), kRed);
  EXPECT_EQ(window.At(51, 20), kBlack);
}

TEST_F(SessionPixelsTest, ABlitsOwnColourTableColoursItsBitmap) {
  Start();
  StreamBuilder b;
  b.Command(0xA6).Var(5).Raw({3, 0, 0xFF, 0, 0});                 // handle 0: a colour table of one colour, red
  b.Command(0xA6).Var(5).U8(1).U8(0x03).U8(0x01).Raw({0, 0});     // handle 1: 2 x 1 pixels of 8 bits, raw
  b.Command(0xA3).U8(0xCC).U8(0x01).U16(0).U16(1).Delta(60, 20);  // with its table
  b.Command(0xA3).U8(0xCC).U8(0x00).U16(1).Delta(0, 4);           // with the session's palette
  b.EndOfFrame();
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(window.At(60, 20), kRed);
  EXPECT_EQ(window.At(61, 20), kRed);
  EXPECT_EQ(window.At(60, 24), kBlack);
}

TEST_F(SessionPixelsTest, ARawUncachedFrameInTwoPieces) {
  Start();
  // 2 x 2 pixels of 24 bits (blue, green, red), rows unpadded on the wire: red, blue / white, black; sent as 8 and
  // 4 bytes.
  StreamBuilder b;
  b.Command(0xC2).U32(12).U8(0x00).U16(20).U16(7).U16(2).U16(2).Var(8).Raw({0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF});
  b.Command(0xC3).Var(4).Raw({0xFF, 0, 0, 0}).EndOfFrame();
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(window.At(20, 7), kRed);
  EXPECT_EQ(window.At(21, 7), kBlue);
  EXPECT_EQ(window.At(20, 8), kWhite);
  EXPECT_EQ(window.At(21, 8), kBlack);
}

// Each drawing command marks the cells that it drew for visually-ready tracking, with its kind: 1 for fills, 2 for
// blits, copies and text. The surface's 64 x 32 pixels are 4 x 2 cells.
TEST_F(SessionPixelsTest, DrawingCommandsMarkTheCellsTheyDrew) {
  using namespace visually_ready;
  Start();
  session->capabilities.textTracking.present = 1;
  const Bytes pixels{0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
  StreamBuilder cache;
  cache.Command(0xA6).Var(static_cast<uint32_t>(3 + pixels.size())).U8(1).U8(0x06).U8(0x09).Raw(pixels);
  ASSERT_TRUE(Dispatch(cache.Take()));

  const auto fill = [](StreamBuilder& b) { b.Command(0x9D).Rgb(1, 2, 3).RelRect(0, 0, 16, 16); };
  const auto fillAgain = [](StreamBuilder& b) { b.Command(0x9C).RelRect(16, 0, 16, 16); };
  const auto copy = [](StreamBuilder& b) { b.Command(0xA2).U8(0xCC).RelRect(0, 0, 8, 8).Delta(40, 20); };
  const auto patternBlit = [](StreamBuilder& b) { b.Command(0xA3).U8(0xF0).RelRect(48, 16, 16, 16); };
  const auto cachedBlit = [](StreamBuilder& b) { b.Command(0xA3).U8(0xCC).U8(0).U16(0).Delta(10, 20); };
  const auto trickBlit = [](StreamBuilder& b) { b.Command(0xA1).U16(0).Delta(30, 10); };
  const auto uncached = [](StreamBuilder& b) {
    b.Command(0xC2).U32(12).U8(0x00).U16(50).U16(7).U16(2).U16(2).Var(12).Raw(Bytes(12, 0xFF));
  };
  const auto trackingDelete = [](StreamBuilder& b) { b.Command(0xC7).Pair(4, 5).Delta(10, 20); };
  const struct {
    const char* name;
    void (*command)(StreamBuilder&);
    std::vector<uint8_t> kinds;  // the eight cells, row by row
  } cases[] = {
      {"new-colour fill", fill, {kFill, 0, 0, 0, 0, 0, 0, 0}},
      {"fill", fillAgain, {0, kFill, 0, 0, 0, 0, 0, 0}},
      {"screen copy", copy, {0, 0, 0, 0, 0, 0, kBlitOrText, 0}},
      {"pattern blit", patternBlit, {0, 0, 0, 0, 0, 0, 0, kBlitOrText}},
      {"cached blit", cachedBlit, {0, 0, 0, 0, kBlitOrText, 0, 0, 0}},
      {"trick blit", trickBlit, {0, kBlitOrText, 0, 0, 0, 0, 0, 0}},
      {"uncached image", uncached, {0, 0, 0, kBlitOrText, 0, 0, 0, 0}},
      {"text tracking", trackingDelete, {0, 0, 0, 0, kBlitOrText, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const QxProtocolLock lock;
      ASSERT_TRUE(session->visReady);
      session->visReady->SignalStart(kStartMode, std::vector<base::Rect>{{0, 0, 64, 32}}, false);
    }
    session->commandStream.SetLastPoint({0, 0});
    StreamBuilder b;
    c.command(b);
    ASSERT_TRUE(Dispatch(b.Take()));
    const QxProtocolLock lock;
    std::vector<uint8_t> kinds;
    for (const Qx2VisReady::Cell& cell : session->visReady->Monitors()[0].cells) kinds.push_back(cell.kind);
    EXPECT_EQ(kinds, c.kinds);
  }
  const QxProtocolLock lock;
  EXPECT_EQ(session->visReady->Monitors()[0].cells[4].colour, 0x010203u) << "later marks keep the fill's colour";
}

}  // namespace
}  // namespace protocol_test
