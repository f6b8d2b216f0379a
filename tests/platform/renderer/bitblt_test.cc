/*
 * Draws bitmaps, surfaces, decoded pictures and pattern brushes onto a small surface and reads
 * single pixels back. Blit and PatternFill wrap the long BitBlt call, and At returns a pixel as
 * 0xRRGGBB. Raster operations are checked twice, against a few values worked out by hand and, for
 * all 256 codes, against ReferenceRop, which evaluates a code one bit at a time. Palette changes
 * are followed by RealizePalette before anything is drawn with them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "renderer_fixture.h"

namespace gfxtest {
namespace {

using ovn::gfx::BitmapDescription;

constexpr ovn::gfx::DrawOperation kBlitOp{0xA3, 5, 7};

class BitBltTest : public RendererTest {
 protected:
  // A blit of a bitmap at (x, y); sourceRect is used when given.
  bool Blit(const BitmapDescription& bitmap, const std::vector<uint8_t>& bits, base::Point at,
            const base::Rect* sourceRect = nullptr, uint8_t rop = 0xCC, base::Rect* drawn = nullptr) {
    // With a source, BitBlt fills in this rectangle itself from the point and the source size;
    // callers that want it pass drawn.
    base::Rect destRect;
    // The flag tells BitBlt that a source rectangle is given; without it the whole bitmap is the
    // source.
    const uint8_t flags = sourceRect ? ovn::gfx::kSourceHasRect : 0;
    const bool ok = surface->BitBlt(sourceRect, &destRect, at, flags, nullptr, bitmap, bits.data(), bitmap.stride, rop,
                                    nullptr, &kBlitOp);
    if (drawn) *drawn = destRect;
    return ok;
  }

  // The stride is in bytes. The colour table is kept as a pointer, so it has to outlive the blit.
  static BitmapDescription Bitmap(uint32_t w, uint32_t h, uint32_t mode, uint32_t stride,
                                  const GfxColor* table = nullptr, uint8_t alpha = 0) {
    BitmapDescription d;
    d.width = w;
    d.height = h;
    d.colorMode = mode;
    d.stride = stride;
    d.colorTable = table;
    d.alphaFlags = alpha;
    return d;
  }
};

TEST_F(BitBltTest, Copies24BitBitmapsAndReportsTheRectangleDrawn) {
  // 2 x 2, blue green red per pixel, rows of 8 bytes.
  const std::vector<uint8_t> bits = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,  //
                                     0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0};
  base::Rect drawn;
  ASSERT_TRUE(Blit(Bitmap(2, 2, ovn::gfx::kColorMode24Bpp, 8), bits, {3, 4}, nullptr, 0xCC, &drawn));
  // 2 x 2 pixels at (3, 4) end at (5, 6): right and bottom are exclusive.
  EXPECT_EQ(drawn, (base::Rect{3, 4, 5, 6}));
  EXPECT_EQ(At(3, 4), kRed);
  EXPECT_EQ(At(4, 4), kGreen);
  EXPECT_EQ(At(3, 5), kBlue);
  EXPECT_EQ(At(4, 5), kWhite);
  // The padding at the end of each row must not show up as a third pixel.
  EXPECT_EQ(At(5, 5), kBlack);
}

TEST_F(BitBltTest, SourceRectangleSelectsPartOfTheBitmapAndTheSurfaceCutsTheRest) {
  std::vector<uint8_t> bits(4 * 4 * 4);
  for (int i = 0; i < 16; ++i) bits[4 * i] = uint8_t(i + 1);  // blue = index + 1
  const base::Rect part{2, 1, 4, 4};                          // columns 2-3, rows 1-3
  base::Rect drawn;
  ASSERT_TRUE(Blit(Bitmap(4, 4, ovn::gfx::kColorMode32Bpp, 16), bits, {7, 6}, &part, 0xCC, &drawn));
  // The reported rectangle is not cut to the surface: 2 x 3 pixels from (7, 6) reach (9, 9),
  // although only column 7 and rows 6 and 7 exist to be drawn.
  EXPECT_EQ(drawn, (base::Rect{7, 6, 9, 9}));
  // Row 1, column 2 of the bitmap has index 1 * 4 + 2 = 6 and so the value 7.
  EXPECT_EQ(At(7, 6), 1u * 4 + 2 + 1);
  EXPECT_EQ(At(7, 7), 2u * 4 + 2 + 1);
  EXPECT_EQ(At(6, 6), kBlack);
}

TEST_F(BitBltTest, DestinationPixelsWithoutSourceAreLeftAlone) {
  ASSERT_TRUE(Fill({0, 0, 8, 8}, kGreen));
  const std::vector<uint8_t> bits(2 * 4 * 2, 0xFF);
  // Destination column 0 takes bitmap column 1; destination columns 1 and 2 would need bitmap
  // columns 2 and 3, which do not exist, and stay green.
  const base::Rect beyond{1, 0, 4, 2};  // only column 1 exists
  ASSERT_TRUE(Blit(Bitmap(2, 2, ovn::gfx::kColorMode32Bpp, 8), bits, {0, 0}, &beyond));
  EXPECT_EQ(At(0, 0), kWhite);
  EXPECT_EQ(At(1, 0), kGreen);
}

TEST_F(BitBltTest, PalettedBitmapsSelectColourTableEntriesLeftmostPixelHighest) {
  const std::array<GfxColor, 256> table = [] {
    std::array<GfxColor, 256> t{};
    t[0] = Rgb(kBlack);
    t[1] = Rgb(kRed);
    t[2] = Rgb(kGreen);
    // Entry 3 is not a colour but a reference to palette entry 9, which is set to blue below, so
    // the last pixel is looked up twice.
    t[3] = GfxColor::Index(9);
    return t;
  }();
  const GfxColor paletteEntry = Rgb(kBlue);
  ASSERT_TRUE(surface->ChangePalette(9, &paletteEntry, 1));
  ASSERT_TRUE(surface->RealizePalette());
  struct Case {
    uint32_t mode;
    std::vector<uint8_t> row;  // four pixels: 1, 0, 2, 3 (1 bpp: 1, 0, 1, 1)
    std::array<uint32_t, 4> expected;
  };
  // With 4 bits a pixel the high half of a byte comes first, so 0x10 0x23 reads 1, 0, 2, 3; with 1
  // bit the highest bit does.
  const Case cases[] = {
      {ovn::gfx::kColorMode1Bpp, {0b10110000, 0}, {kRed, kBlack, kRed, kRed}},
      {ovn::gfx::kColorMode4Bpp, {0x10, 0x23, 0, 0}, {kRed, kBlack, kGreen, kBlue}},
      {ovn::gfx::kColorMode8Bpp, {1, 0, 2, 3}, {kRed, kBlack, kGreen, kBlue}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Blit(Bitmap(4, 1, c.mode, 4, table.data()), c.row, {0, 0})) << c.mode;
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(x, 0), c.expected[x]) << "mode " << c.mode << " x " << x;
  }
}

TEST_F(BitBltTest, SixteenBitChannelsWidenFiveBitsToEight) {
  // 0RRRRRGGGGGBBBBB: red 31, green 16, blue 1.
  const uint16_t pixel = 31 << 10 | 16 << 5 | 1;
  const std::vector<uint8_t> bits = {uint8_t(pixel), uint8_t(pixel >> 8), 0, 0};
  ASSERT_TRUE(Blit(Bitmap(1, 1, ovn::gfx::kColorMode16Bpp, 4), bits, {0, 0}));
  // The top bits of each channel are repeated below it: 31 becomes 255, 16 becomes 128 + 4 = 0x84
  // and 1 becomes 8.
  EXPECT_EQ(At(0, 0), 0xFF8408u);
}

TEST_F(BitBltTest, AlphaIsBlendedOnlyWhenTheBitmapSaysSo) {
  ASSERT_TRUE(Fill({0, 0, 8, 8}, kWhite));
  const std::vector<uint8_t> bits = {0x00, 0x00, 0xFF, 0x80};  // red at alpha 128
  ASSERT_TRUE(Blit(Bitmap(1, 1, ovn::gfx::kColorMode32Bpp, 4, nullptr, ovn::gfx::kAlphaFlagPlane), bits, {0, 0}));
  // Red at alpha 128 over white keeps red at 255 and leaves 127 of 255, 0x7F, in green and blue.
  EXPECT_EQ(At(0, 0), 0xFF7F7Fu);
  // The same bytes without the flag: the fourth byte is ignored and the pixel is plain red.
  ASSERT_TRUE(Blit(Bitmap(1, 1, ovn::gfx::kColorMode32Bpp, 4), bits, {1, 0}));
  EXPECT_EQ(At(1, 0), kRed);
}

TEST_F(BitBltTest, RasterOperationsCombineBrushSourceAndDestinationBitByBit) {
  struct Case {
    uint8_t rop;
    uint32_t expected;  // brush 0x0000FF, source 0x00FF0F, destination 0x0F0F00
  };
  const Case cases[] = {
      {0xCC, 0x00FF0F},  // source
      {0x66, 0x0FF00F},  // source xor destination
      {0x88, 0x000F00},  // source and destination
      {0xEE, 0x0FFF0F},  // source or destination
      {0x33, 0xFF00F0},  // not source
      {0xC0, 0x00000F},  // brush and source
      {0x5A, 0x0F0FFF},  // brush xor destination (no source)
      {0xF0, 0x0000FF},  // brush (no source)
      {0x55, 0xF0F0FF},  // not destination (no source)
      {0x00, 0x000000}, {0xFF, 0xFFFFFF},
  };
  // Bytes in the order blue, green, red and one unused, which gives the source 0x00FF0F.
  const std::vector<uint8_t> bits = {0x0F, 0xFF, 0x00, 0x00};
  for (const Case& c : cases) {
    ASSERT_TRUE(Fill({0, 0, 1, 1}, 0x0F0F00));
    ASSERT_TRUE(surface->NewSolidBrush(Rgb(0x0000FF).Packed()));
    if (ovn::gfx::RopUsesSource(c.rop)) {
      ASSERT_TRUE(Blit(Bitmap(1, 1, ovn::gfx::kColorMode32Bpp, 4), bits, {0, 0}, nullptr, c.rop));
    } else {
      // An operation without a source gets neither bitmap nor bits, so the destination rectangle
      // is an input here.
      base::Rect dest{0, 0, 1, 1};
      ASSERT_TRUE(surface->BitBlt(nullptr, &dest, {}, 0, nullptr, {}, nullptr, 0, c.rop, nullptr, &kBlitOp));
    }
    EXPECT_EQ(At(0, 0), c.expected) << std::hex << int(c.rop);
  }
}

// The obvious reading of a raster operation: for every bit, the code's bit numbered by brush, source and destination.
uint32_t ReferenceRop(uint8_t rop, uint32_t brush, uint32_t source, uint32_t destination) {
  uint32_t result = 0;
  for (int bit = 0; bit < 24; ++bit) {
    const int p = (brush >> bit) & 1, s = (source >> bit) & 1, d = (destination >> bit) & 1;
    // The three input bits form the number 4p + 2s + d, which picks a bit of the code. For 0xC0,
    // bits 6 and 7 are set, so the result is 1 just where brush and source are both 1.
    if ((rop >> (4 * p + 2 * s + d)) & 1) result |= 1u << bit;
  }
  return result;
}

TEST_F(BitBltTest, EveryRasterOperationMatchesTheBitByBitReferenceAcrossARow) {
  constexpr int kWidth = 7;  // most of a row of the test surface, and odd
  constexpr uint32_t kBrush = 0x5AC30F;
  std::vector<uint8_t> sourceBits(kWidth * 4), destinationBits(kWidth * 4);
  std::array<uint32_t, kWidth> source{}, destination{};
  for (int x = 0; x < kWidth; ++x) {
    // Multiplying by large odd-looking constants spreads the values, so a row brings many
    // combinations of brush, source and destination bits to each code.
    source[x] = (0x9E3779u * (x + 1)) & 0xFFFFFF;
    destination[x] = (0x7F4A7Cu * (x + 3)) & 0xFFFFFF;
    for (int c = 0; c < 3; ++c) {
      sourceBits[x * 4 + c] = uint8_t(source[x] >> (8 * c));
      destinationBits[x * 4 + c] = uint8_t(destination[x] >> (8 * c));
    }
  }
  const BitmapDescription row = Bitmap(kWidth, 1, ovn::gfx::kColorMode32Bpp, kWidth * 4);
  for (int code = 0; code < 256; ++code) {
    const auto rop = uint8_t(code);
    // Lays the starting destination down afresh with a plain copy, since the operation before has
    // changed the row.
    ASSERT_TRUE(Blit(row, destinationBits, {1, 2}));
    ASSERT_TRUE(surface->NewSolidBrush(Rgb(kBrush).Packed()));
    if (ovn::gfx::RopUsesSource(rop)) {
      ASSERT_TRUE(Blit(row, sourceBits, {1, 2}, nullptr, rop));
    } else {
      base::Rect dest{1, 2, 1 + kWidth, 3};
      ASSERT_TRUE(surface->BitBlt(nullptr, &dest, {}, 0, nullptr, {}, nullptr, 0, rop, nullptr, &kBlitOp));
    }
    for (int x = 0; x < kWidth; ++x) {
      // A code that does not use the source gives the same result for either source bit, so 0
      // serves in the reference.
      const uint32_t s = ovn::gfx::RopUsesSource(rop) ? source[x] : 0;
      ASSERT_EQ(At(1 + x, 2) & 0xFFFFFF, ReferenceRop(rop, kBrush, s, destination[x]))
          << "rop 0x" << std::hex << code << " pixel " << std::dec << x;
    }
  }
}

// Screen copies read their source from the surface itself: from another row, or from the same row where source
// and destination overlap; the brush is solid or a pattern.
TEST_F(BitBltTest, EveryRasterOperationOfAScreenCopyMatchesTheBitByBitReference) {
  constexpr int kWidth = 6;
  constexpr uint32_t kSolid = 0x5AC30F;
  const std::array<uint32_t, 2> kPattern = {0xC3A55A, 0x0F7E81};
  // The bytes of the two colours in kPattern, blue first: 5A A5 C3 is 0xC3A55A.
  const std::vector<uint8_t> patternBits = {0x5A, 0xA5, 0xC3, 0, 0x81, 0x7E, 0x0F, 0};
  const BitmapDescription pattern = Bitmap(2, 1, ovn::gfx::kColorMode32Bpp, 8);
  struct Copy {
    const char* name;
    int32_t sourceY;
    int32_t destinationX;  // the source starts at 0 and the destination row is 1
  };
  // The second copy takes columns 0 to 5 to columns 2 to 7 of the same row, so four columns are
  // both read and written.
  const Copy copies[] = {{"from the row above", 0, 1}, {"within the row", 1, 2}};
  for (int code = 0; code < 256; ++code) {
    for (const bool patterned : {false, true}) {
      for (const Copy& copy : copies) {
        // Both rows are drawn again for every combination, because the copy before overwrote part
        // of row 1. The arrays keep the values from before the copy.
        std::array<uint32_t, kSide> above{}, row{};
        for (int x = 0; x < int(kSide); ++x) {
          above[x] = (0x9E3779u * (x + 1)) & 0xFFFFFF;
          row[x] = (0x7F4A7Cu * (x + 3)) & 0xFFFFFF;
          ASSERT_TRUE(Fill({x, 0, x + 1, 1}, above[x]));
          ASSERT_TRUE(Fill({x, 1, x + 1, 2}, row[x]));
        }
        if (patterned) {
          ASSERT_TRUE(surface->NewPatternBrush(&pattern, patternBits.data(), 0, 0));
        } else {
          ASSERT_TRUE(surface->NewSolidBrush(Rgb(kSolid).Packed()));
        }
        const auto rop = uint8_t(code);
        ASSERT_TRUE(surface->ScrToScrBlt({copy.destinationX, 1}, {0, copy.sourceY}, kWidth, 1, rop, nullptr, nullptr));
        const std::array<uint32_t, kSide>& source = copy.sourceY == 0 ? above : row;
        for (int x = 0; x < int(kSide); ++x) {
          const int i = x - copy.destinationX;
          // The pattern is anchored to the surface and not to the copy: a copy that starts at
          // column 1 starts with the second colour.
          const uint32_t brush = patterned ? kPattern[x % 2] : kSolid;
          // The source value is the one from before the copy, so pixels overwritten too early
          // would show. Columns outside the copy must keep their old value.
          const uint32_t expected = i >= 0 && i < kWidth ? ReferenceRop(rop, brush, source[i], row[x]) : row[x];
          ASSERT_EQ(At(x, 1), expected) << "rop 0x" << std::hex << code << " " << copy.name
                                        << (patterned ? ", pattern" : "") << " pixel " << std::dec << x;
        }
      }
    }
  }
}

TEST_F(BitBltTest, SurfaceSourcesAndOverlappingScreenCopiesReadTheSourceFirst) {
  for (int x = 0; x < 8; ++x) ASSERT_TRUE(Fill({x, 0, x + 1, 1}, uint32_t(x + 1)));
  // Copying from left to right in place would read pixels already written and repeat 1, 2 along
  // the row.
  ASSERT_TRUE(surface->ScrToScrBlt({2, 0}, {0, 0}, 6, 1, 0xCC, nullptr, nullptr));
  const std::vector<uint32_t> pixels = Pixels(*surface);
  const std::vector<uint32_t> row(pixels.begin(), pixels.begin() + 8);
  EXPECT_EQ(row, (std::vector<uint32_t>{1, 2, 1, 2, 3, 4, 5, 6}));

  auto other = MakeSurface(3, 2, 2);
  base::Rect drawn;
  // A surface as the source needs no bitmap or bits, and without a rectangle all of its 2 x 2
  // pixels are taken.
  ASSERT_TRUE(surface->BitBlt(nullptr, &drawn, {6, 6}, ovn::gfx::kSourceIsSurface, other.get(), {}, nullptr, 0, 0xCC,
                              nullptr, &kBlitOp));
  EXPECT_EQ(drawn, (base::Rect{6, 6, 8, 8}));
}

TEST_F(BitBltTest, ScreenCopiesUpAndDownOverTheirOwnSourceReadItFirst) {
  struct Case {
    base::Point destination;
    base::Point source;
    std::vector<uint32_t> column;
  };
  // The first case moves rows 0 to 5 down by two, the second moves rows 2 to 7 up by two. Copying
  // rows in place in one fixed order would spoil one of them: top to bottom breaks the first,
  // bottom to top the second.
  const Case cases[] = {{{0, 2}, {0, 0}, {1, 2, 1, 2, 3, 4, 5, 6}}, {{0, 0}, {0, 2}, {3, 4, 5, 6, 7, 8, 7, 8}}};
  for (const Case& c : cases) {
    for (int y = 0; y < 8; ++y) ASSERT_TRUE(Fill({0, y, 2, y + 1}, uint32_t(y + 1)));
    ASSERT_TRUE(surface->ScrToScrBlt(c.destination, c.source, 2, 6, 0xCC, nullptr, nullptr));
    std::vector<uint32_t> column;
    for (uint32_t y = 0; y < 8; ++y) column.push_back(At(1, y));
    EXPECT_EQ(column, c.column) << c.destination.y;
  }
}

TEST_F(BitBltTest, RefusesBitmapsWithoutBitsOrWithShortRows) {
  const std::vector<uint8_t> bits(16);
  // Four pixels of 32 bits need 16 bytes a row, and the stride is 8.
  EXPECT_FALSE(Blit(Bitmap(4, 1, ovn::gfx::kColorMode32Bpp, 8), bits, {0, 0}));
  // The row is long enough here; it is the colour mode that is refused.
  EXPECT_FALSE(Blit(Bitmap(1, 1, ovn::gfx::kColorMode30Bpp, 8), bits, {0, 0}));
  base::Rect drawn;
  EXPECT_FALSE(surface->BitBlt(nullptr, &drawn, {}, 0, nullptr, Bitmap(1, 1, ovn::gfx::kColorMode32Bpp, 4), nullptr, 4,
                               0xCC, nullptr, &kBlitOp));
}

// A picture of 2 x 1 pixels over outside memory, 24-bit unless told otherwise.
class PictureBuffer final : public ovn::gfx::IDecodeBuffer {
 public:
  uint8_t* Data() override { return pixels.data(); }
  ovn::gfx::DecodeBufferInfo GetInfo() const override { return {{2, 1, format, {}}, 8, 8}; }
  uint32_t Kind() const override { return 0; }
  // The setters ignore their arguments, so the picture stays on the array below and tests change
  // pixels and format directly.
  void SetData(uint8_t*) override {}
  void SetDescription(const ovn::gfx::PictureDescription&) override {}
  void SetStride(uint32_t) override {}
  bool Reserve(uint32_t) override { return true; }
  bool Resize(uint32_t, uint32_t, uint32_t) override { return true; }

  // Read as 24-bit pixels this is one blue and one green, then two bytes of padding.
  std::array<uint8_t, 8> pixels = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
  uint32_t format = ovn::gfx::kPixelFormat24Bit;
};

TEST_F(BitBltTest, ImageBlitCopiesFromTheDecodeBufferIgnoringTheClip) {
  // This clip leaves only the pixel (0, 0), so anything drawn at (4, 4) shows that the clip was
  // not applied.
  ASSERT_TRUE(surface->SimpleClipRegion({0, 0, 1, 1}));
  PictureBuffer picture;
  // Asks for 5 x 5, but the picture has 2 x 1 pixels, so the blit is cut to those and the pixels
  // around them stay black.
  ASSERT_TRUE(surface->BitBltImage({4, 4}, {0, 0}, 5, 5, &picture, nullptr));
  EXPECT_EQ(At(4, 4), kBlue);
  EXPECT_EQ(At(5, 4), kGreen);
  EXPECT_EQ(At(6, 4), kBlack);
  EXPECT_EQ(At(4, 5), kBlack);
}

TEST_F(BitBltTest, ImageBlitsTakeDecodedBitmapsOfEveryColourMode) {
  PictureBuffer picture;
  picture.format = ovn::gfx::kColorMode16Bpp;
  // Full red fills bits 10 to 14 and full green bits 5 to 9; the bytes below are stored low byte
  // first.
  const uint16_t red = 31 << 10, green = 31 << 5;
  picture.pixels = {uint8_t(red), uint8_t(red >> 8), uint8_t(green), uint8_t(green >> 8), 0, 0, 0, 0};
  ASSERT_TRUE(surface->BitBltImage({0, 0}, {0, 0}, 2, 1, &picture, nullptr));
  EXPECT_EQ(At(0, 0), kRed);
  EXPECT_EQ(At(1, 0), kGreen);

  const GfxColor entries[] = {Rgb(kBlue), Rgb(kWhite)};
  ASSERT_TRUE(surface->ChangePalette(0, entries, 2));
  ASSERT_TRUE(surface->RealizePalette());
  picture.format = ovn::gfx::kColorMode8Bpp;  // without a colour table: palette indices
  // Index 1 comes first, so the first pixel is white and the second is blue.
  picture.pixels = {1, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(surface->BitBltImage({0, 1}, {0, 0}, 2, 1, &picture, nullptr));
  EXPECT_EQ(At(0, 1), kWhite);
  EXPECT_EQ(At(1, 1), kBlue);

  picture.format = ovn::gfx::kColorMode30Bpp;
  EXPECT_FALSE(surface->BitBltImage({0, 0}, {0, 0}, 2, 1, &picture, nullptr));
}

}  // namespace
}  // namespace gfxtest

namespace gfxtest {
namespace {

class PatternBrushTest : public RendererTest {
 protected:
  // Fills with raster operation 0xF0, the brush alone, so no source is given. The rectangle is a
  // copy because BitBlt takes a pointer that it may write through.
  bool PatternFill(base::Rect rect) {
    return surface->BitBlt(nullptr, &rect, {}, 0, nullptr, {}, nullptr, 0, 0xF0, nullptr, nullptr);
  }
};

TEST_F(PatternBrushTest, APatternIsTiledFromItsOrigin) {
  // 2 x 2: red green / blue white, blue green red unused per pixel.
  const std::vector<uint8_t> bits = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
  ovn::gfx::BitmapDescription pattern;
  pattern.width = 2;
  pattern.height = 2;
  pattern.colorMode = ovn::gfx::kColorMode32Bpp;
  pattern.stride = 8;
  // With the origin at x = 1 the first pattern column falls on surface column 1, so column 0 shows
  // the second one: green on the top row. Row 2 repeats row 0.
  ASSERT_TRUE(surface->NewPatternBrush(&pattern, bits.data(), 1, 0));
  ASSERT_TRUE(PatternFill({0, 0, 4, 3}));
  const uint32_t expected[3][4] = {
      {kGreen, kRed, kGreen, kRed}, {kWhite, kBlue, kWhite, kBlue}, {kGreen, kRed, kGreen, kRed}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(x, y), expected[y][x]) << x << "," << y;
  }
  // A new solid brush replaces the pattern in later fills.
  ASSERT_TRUE(surface->NewSolidBrush(Rgb(kBlue).Packed()));
  ASSERT_TRUE(PatternFill({0, 0, 1, 1}));
  EXPECT_EQ(At(0, 0), kBlue);
}

TEST_F(PatternBrushTest, APatternIsCopiedAndItsPaletteIndicesAreLookedUpWhenDrawn) {
  std::vector<uint8_t> bits = {7, 0, 0, 0};
  ovn::gfx::BitmapDescription pattern;
  pattern.width = 1;
  pattern.height = 1;
  pattern.colorMode = ovn::gfx::kColorMode8Bpp;
  pattern.stride = 4;
  ASSERT_TRUE(surface->NewPatternBrush(&pattern, bits.data(), 0, 0));
  bits[0] = 9;  // the brush keeps its own copy
  const GfxColor entry = Rgb(kGreen);
  // Entry 7 becomes green only after the brush was made, so the green pixel below shows that the
  // brush stores the index and not a colour.
  ASSERT_TRUE(surface->ChangePalette(7, &entry, 1));
  ASSERT_TRUE(surface->RealizePalette());
  ASSERT_TRUE(PatternFill({0, 0, 1, 1}));
  EXPECT_EQ(At(0, 0), kGreen);
  EXPECT_FALSE(surface->NewPatternBrush(&pattern, nullptr, 0, 0));
}

}  // namespace
}  // namespace gfxtest
