/*
 * Draws with fills, glyphs, paths and gradients and checks the surface's pixels through the
 * fixture, without presenting. A surface keeps its clip, colours and text mode between calls, and
 * the palette is kept by the renderer, so the order of calls inside a case matters. Rectangles
 * include their left and top edges and leave out the right and bottom ones.
 */
#include <gtest/gtest.h>

#include "renderer_fixture.h"

namespace gfxtest {
namespace {

TEST_F(RendererTest, NewSurfaceIsBlackAndReportsItsSize) {
  EXPECT_EQ(surface->Width(), 8u);
  EXPECT_EQ(surface->Height(), 8u);
  EXPECT_EQ(surface->CapabilityValue(), 3u);
  EXPECT_EQ(Pixels(*surface), std::vector<uint32_t>(64, kBlack));
}

TEST_F(RendererTest, RefusesSidesOfZeroOrAbove16384) {
  for (const auto& [w, h] : {std::pair{0u, 8u}, {8u, 0u}, {16385u, 1u}, {1u, 16385u}}) {
    EXPECT_EQ(renderer->CreateSurface(1, w, h), nullptr) << w << "x" << h;
  }
  EXPECT_TRUE(MakeSurface(1, 16384, 1));
}

TEST_F(RendererTest, RefusesSurfacesBeyondOneGibibyteInAll) {
  auto big = MakeSurface(1, 16384, 16380);  // 1 GiB less 256 KiB, the fixture's surface included
  ASSERT_TRUE(big);
  // At 4 bytes a pixel this takes 64 KiB, and it is given back at the end of the statement because
  // nothing keeps the pointer. The next surface needs 256 KiB, which the 256 bytes of the
  // fixture's surface push over the limit.
  EXPECT_TRUE(MakeSurface(2, 128, 128));
  EXPECT_EQ(renderer->CreateSurface(2, 256, 256), nullptr);
  // Releasing the last pointer returns the big surface's bytes, so the size just refused now fits.
  big.reset();
  EXPECT_TRUE(MakeSurface(2, 256, 256));
}

TEST_F(RendererTest, FillIsCutToTheSurfaceAndExcludesTheFarEdges) {
  ASSERT_TRUE(Fill({6, 6, 100, 100}, kRed));
  EXPECT_EQ(At(5, 5), kBlack);
  EXPECT_EQ(At(6, 6), kRed);
  EXPECT_EQ(At(7, 7), kRed);
  ASSERT_TRUE(Fill({1, 1, 2, 2}, kGreen));
  EXPECT_EQ(At(1, 1), kGreen);
  EXPECT_EQ(At(2, 1), kBlack);
  EXPECT_EQ(At(1, 2), kBlack);
}

TEST_F(RendererTest, GivenColourBecomesTheFillColour) {
  ASSERT_TRUE(Fill({0, 0, 1, 1}, kBlue));
  const base::Rect rect{2, 2, 3, 3};
  ASSERT_TRUE(surface->SolidFill(&rect, nullptr, 1, nullptr));
  EXPECT_EQ(At(2, 2), kBlue);
}

TEST_F(RendererTest, SimpleClipLimitsFillsUnlessTheFillIgnoresIt) {
  ASSERT_TRUE(surface->SimpleClipRegion({2, 2, 4, 4}));
  ASSERT_TRUE(Fill({0, 0, 8, 8}, kRed));
  EXPECT_EQ(At(1, 1), kBlack);
  EXPECT_EQ(At(2, 2), kRed);
  EXPECT_EQ(At(4, 4), kBlack);
  ASSERT_TRUE(Fill({0, 0, 1, 1}, kGreen, 0));
  EXPECT_EQ(At(0, 0), kGreen);
  // Removes the clip, so the fill at (7, 7), outside the earlier region, is drawn.
  ASSERT_TRUE(surface->NullClipRegion(nullptr));
  ASSERT_TRUE(Fill({7, 7, 8, 8}, kBlue));
  EXPECT_EQ(At(7, 7), kBlue);
}

TEST_F(RendererTest, ComplexClipIsTheUnionOfTheRectanglesAfterTheBounds) {
  // The first rectangle gives the bounds and is counted in the 3, but adds no area of its own. The
  // others cover 2 * 2 = 4 and 1 * 3 = 3 pixels.
  const base::Rect rects[] = {{0, 0, 8, 8}, {0, 0, 2, 2}, {5, 5, 6, 8}};
  ASSERT_TRUE(surface->ComplexClipRegion(3, rects));
  ASSERT_TRUE(Fill({0, 0, 8, 8}, kWhite));
  const std::vector<uint32_t> pixels = Pixels(*surface);
  int white = 0;
  for (uint32_t p : pixels) white += p == kWhite;
  EXPECT_EQ(white, 4 + 3);
  EXPECT_EQ(At(1, 1), kWhite);
  EXPECT_EQ(At(5, 7), kWhite);
  EXPECT_EQ(At(4, 4), kBlack);  // inside the bounds only
}

TEST_F(RendererTest, PaletteIndicesAreLookedUpWhenDrawnInTheRealisedPalette) {
  const GfxColor entries[] = {Rgb(kRed), Rgb(kGreen)};
  // The entries are stored from index 10 on, so red is 10 and green is 11.
  ASSERT_TRUE(surface->ChangePalette(10, entries, 2));
  const GfxColor index11 = GfxColor::Index(11);
  const base::Rect rect{0, 0, 1, 1};
  ASSERT_TRUE(surface->SolidFill(&rect, &index11, 1, nullptr));
  EXPECT_EQ(At(0, 0), kBlack);  // not yet realised: the palette is black at first
  ASSERT_TRUE(surface->RealizePalette());
  // With no colour given, the fill uses the one kept from the call before. That is still index 11
  // and not the black it gave then, so the same fill now comes out green.
  ASSERT_TRUE(surface->SolidFill(&rect, nullptr, 1, nullptr));
  EXPECT_EQ(At(0, 0), kGreen);
  // A later change waits for the next realisation too, however often the palette was realised in between.
  ASSERT_TRUE(surface->RealizePalette());
  const GfxColor blue = Rgb(kBlue);
  ASSERT_TRUE(surface->ChangePalette(11, &blue, 1));
  ASSERT_TRUE(surface->SolidFill(&rect, nullptr, 1, nullptr));
  EXPECT_EQ(At(0, 0), kGreen);
  ASSERT_TRUE(surface->RealizePalette());
  ASSERT_TRUE(surface->SolidFill(&rect, nullptr, 1, nullptr));
  EXPECT_EQ(At(0, 0), kBlue);
}

TEST_F(RendererTest, PaletteBelongsToTheRendererNotTheSurface) {
  auto other = MakeSurface(1, 4, 4);
  const GfxColor entries[] = {Rgb(kBlue)};
  ASSERT_TRUE(other->ChangePalette(0, entries, 1));
  ASSERT_TRUE(other->RealizePalette());
  const GfxColor index0 = GfxColor::Index(0);
  const base::Rect rect{0, 0, 1, 1};
  ASSERT_TRUE(surface->SolidFill(&rect, &index0, 1, nullptr));
  EXPECT_EQ(At(0, 0), kBlue);
}

TEST_F(RendererTest, DrawingStartRestoresTheStateAndKeepsThePixels) {
  ASSERT_TRUE(surface->SimpleClipRegion({0, 0, 1, 1}));
  ASSERT_TRUE(Fill({0, 0, 8, 8}, kRed));
  surface->BeginDrawing();
  EXPECT_EQ(At(0, 0), kRed);
  const base::Rect rect{4, 4, 5, 5};
  ASSERT_TRUE(surface->SolidFill(&rect, nullptr, 1, nullptr));  // no clip, black fill colour
  EXPECT_EQ(At(4, 4), kBlack);
  // (3, 3) is outside the old 1 x 1 clip, so green there shows that BeginDrawing dropped the clip.
  ASSERT_TRUE(Fill({3, 3, 4, 4}, kGreen));
  EXPECT_EQ(At(3, 3), kGreen);
}

}  // namespace
}  // namespace gfxtest

namespace gfxtest {
namespace {

class TextOutTest : public RendererTest {
 protected:
  // 3 x 2: X.X / .X.
  const uint8_t bits_[2] = {0b10100000, 0b01000000};
  // Two rows of three pixels, one byte to a row with the leftmost pixel in the highest bit. The
  // glyph is drawn 1 to the right of the pen and moves the pen by 4. It needs 2 bytes, so a
  // bitsLength of 1 makes it too short to draw.
  ovn::gfx::GfxGlyph Glyph(uint32_t bitsLength = 2) const { return {2, 3, 1, 0, 4, 0, 0, bits_, bitsLength}; }
};

TEST_F(TextOutTest, GlyphsAreDrawnFromThePenAndMoveIt) {
  const GfxColor red = Rgb(kRed);
  ASSERT_TRUE(surface->ChangeTextColor(&red));
  // The short glyph draws nothing but still moves the pen from 1 to 5; otherwise the third would
  // start at x = 2 and not 6.
  const ovn::gfx::GfxGlyph glyphs[] = {Glyph(), Glyph(1), Glyph()};  // the second has too few bytes
  const ovn::gfx::GfxText text{{0, 0, 8, 8}, 3, -3, 1, glyphs};
  ASSERT_TRUE(surface->TextOut(&text));
  // Pens at x = -3, 1, 5; glyphs from x = -2 (cut by the surface) and 6.
  const std::vector<uint32_t> pixels = Pixels(*surface);
  std::vector<std::pair<int, int>> red_pixels;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (pixels[size_t(y) * 8 + x] == kRed) red_pixels.emplace_back(x, y);
    }
  }
  // The first glyph's upper row sets x = -2 and 0, its lower row x = -1, so just (0, 1) is
  // visible. The third sets 6 and 8 above and 7 below, and 8 is off the surface.
  EXPECT_EQ(red_pixels, (std::vector<std::pair<int, int>>{{0, 1}, {6, 1}, {7, 2}}));
}

TEST_F(TextOutTest, OpaqueTextFillsItsBoundsWithTheBackgroundUnderTheClip) {
  ASSERT_TRUE(Fill({0, 0, 8, 8}, kBlue));
  // Makes text opaque: the bounds are filled with the background, white by default, before the
  // glyphs show on top.
  ASSERT_TRUE(surface->ChangeTextMode());
  ASSERT_TRUE(surface->SimpleClipRegion({0, 0, 3, 8}));
  const ovn::gfx::GfxGlyph glyphs[] = {Glyph()};
  const ovn::gfx::GfxText text{{1, 1, 6, 4}, 1, 0, 1, glyphs};
  ASSERT_TRUE(surface->TextOut(&text));
  EXPECT_EQ(At(0, 1), kBlue);   // outside the bounds
  EXPECT_EQ(At(1, 1), kBlack);  // the glyph's first bit, in the default text colour
  EXPECT_EQ(At(2, 1), kWhite);  // background
  EXPECT_EQ(At(3, 1), kBlue);   // clipped
  EXPECT_EQ(At(2, 2), kBlack);
}

}  // namespace
}  // namespace gfxtest

namespace gfxtest {
namespace {

using ovn::gfx::GfxPath;

// Lists matches row by row from the top, left to right, so expected lists must be in that order.
// It assumes an 8 x 8 picture.
std::vector<std::pair<int, int>> PixelsOf(const std::vector<uint32_t>& pixels, uint32_t color) {
  std::vector<std::pair<int, int>> found;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (pixels[size_t(y) * 8 + x] == color) found.emplace_back(x, y);
    }
  }
  return found;
}

TEST_F(RendererTest, SegmentsAreLinesWithoutTheirLastPoint) {
  // The second runs from (7, 7) towards (5, 5) and so leaves out (5, 5), not the point nearer the
  // origin. The third has equal ends: its one point is also its last, so it draws nothing.
  const ovn::gfx::GfxPathSegment segments[] = {{0, 0, 3, 0}, {7, 7, 5, 5}, {1, 2, 1, 2}};
  GfxPath path;
  path.flags = GfxPath::kSegments | GfxPath::kHasColor;
  path.color = Rgb(kRed);
  path.count = 3;
  path.segments = segments;
  ASSERT_TRUE(surface->DrawPath(&path));
  EXPECT_EQ(PixelsOf(Pixels(*surface), kRed),
            (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {6, 6}, {7, 7}}));
}

TEST_F(RendererTest, SubpathsGoOnFromOneAnotherAndMovesDrawNothing) {
  // From (1, 1): right 2 and down 1 to (3, 2), which is not drawn; a move up 1 and right 1 to (4, 1); then left
  // (distance 0: the value, 3) back to (1, 1).
  const ovn::gfx::GfxPathPoint first[] = {{0x02, 0}, {0x41, 0}};
  const ovn::gfx::GfxPathPoint move[] = {{0xC1, 0}, {0x01, 0}};
  const ovn::gfx::GfxPathPoint back[] = {{0x80, 3}};
  const ovn::gfx::GfxSubpath subpaths[] = {{0, 2, first}, {1, 2, move}, {0, 1, back}};
  GfxPath path;
  path.flags = GfxPath::kSubpaths;
  path.startX = 1;
  path.startY = 1;
  path.count = 3;
  path.subpaths = subpaths;
  // The default path colour is the same black as a new surface, so the ground is made white first.
  ASSERT_TRUE(Fill({0, 0, 8, 8}, kWhite));
  ASSERT_TRUE(surface->DrawPath(&path));  // in the default path colour, black
  // The first subpath draws (1, 1), (2, 1) and (3, 1). The last draws (4, 1), (3, 1) and (2, 1)
  // and stops short of (1, 1).
  EXPECT_EQ(PixelsOf(Pixels(*surface), kBlack), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
}

TEST_F(RendererTest, LinesAcrossTheWholeCoordinateRangeAreCutToTheSurface) {
  ASSERT_TRUE(surface->SimpleClipRegion({0, 0, 8, 4}));
  // The first line is 4294967294 long, more than a signed 32-bit value can hold, so its length and
  // steps need wider arithmetic.
  const ovn::gfx::GfxPathSegment segments[] = {{-2147483647, 2, 2147483647, 2}, {5, -536870911, 5, 536870911}};
  GfxPath path;
  path.flags = GfxPath::kSegments | GfxPath::kHasColor;
  path.color = Rgb(kGreen);
  path.count = 2;
  path.segments = segments;
  ASSERT_TRUE(surface->DrawPath(&path));
  const auto green = PixelsOf(Pixels(*surface), kGreen);
  // The row gives 8 pixels. The column adds rows 0, 1 and 3, as it crosses the row at (5, 2) and
  // the clip ends before row 4.
  EXPECT_EQ(green.size(), 8u + 3u);  // the row, and the column above and below it inside the clip
  EXPECT_EQ(At(5, 4), kBlack);
}

}  // namespace
}  // namespace gfxtest

namespace gfxtest {
namespace {

TEST_F(RendererTest, RectangleGradientsRunBetweenTheTopBytesOfTheirCorners) {
  const ovn::gfx::GfxVertex vertices[] = {{0, 0, 0x0000, 0, 0xFFFF, 0}, {4, 2, 0xFF00, 0, 0x00FF, 0}};
  // The first element names the far corner before the near one, and the fill is the same
  // rectangle. The second is skipped without failing the call.
  const uint32_t mesh[] = {1, 0, 7, 0};  // the second element names a missing vertex
  ASSERT_TRUE(surface->GradientFill(ovn::gfx::kGradientHorizontal, 2, vertices, 2, mesh));
  EXPECT_EQ(At(0, 0), 0x0000FFu);
  // Halfway across, red is 255 * 2 / 4 = 127 = 0x7F and blue is 255 - 127 = 128 = 0x80. At x = 3
  // the step is 191, giving 0xBF and 0x40.
  EXPECT_EQ(At(2, 1), 0x7F0080u);
  EXPECT_EQ(At(3, 0), 0xBF0040u);
  EXPECT_EQ(At(4, 0), kBlack);  // the far corner is outside
  // The same corners now blend from top to bottom, so (3, 0) is pure blue and row 1 of 2 is the
  // halfway colour.
  ASSERT_TRUE(surface->GradientFill(ovn::gfx::kGradientVertical, 2, vertices, 1, mesh));
  EXPECT_EQ(At(3, 0), 0x0000FFu);
  EXPECT_EQ(At(3, 1), 0x7F0080u);
}

TEST_F(RendererTest, TrianglesThatShareAnEdgeLeaveNoCrackAndDrawNoPixelTwice) {
  const ovn::gfx::GfxVertex vertices[] = {
      {0, 0, 0xFF00, 0, 0, 0}, {8, 0, 0xFF00, 0, 0, 0}, {0, 8, 0xFF00, 0, 0, 0}, {8, 8, 0xFF00, 0, 0, 0}};
  // The triangles meet along the diagonal from (8, 0) to (0, 8). With all corners red, a pixel
  // missed on that edge would stay black and fail the comparison.
  const uint32_t mesh[] = {0, 1, 2, 3, 2, 1};  // both windings
  ASSERT_TRUE(surface->GradientFill(ovn::gfx::kGradientTriangles, 4, vertices, 2, mesh));
  EXPECT_EQ(Pixels(*surface), std::vector<uint32_t>(64, kRed));
  // 3 is not a gradient mode, so the call is refused although its vertices and mesh are valid.
  EXPECT_FALSE(surface->GradientFill(3, 4, vertices, 2, mesh));
}

}  // namespace
}  // namespace gfxtest
