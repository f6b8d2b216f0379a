// The mouse pointer: the planes handed to the engine for each kind of shape, and shapes that are refused.

#include <gtest/gtest.h>

#include "gfx/bitmap_description.h"
#include "protocol/commands/pointer_commands.h"
#include "protocol_fixture.h"

namespace protocol_test {
namespace {

using ovn::gfx::kColorMode1Bpp;
using ovn::gfx::kColorMode24Bpp;
using ovn::gfx::kColorMode32Bpp;
using ovn::gfx::kColorMode8Bpp;

// Borrows the pixels: the bitmap points into the given bytes, which must outlive it. Tests
// therefore pass fixture members or named locals.
QxBitmap Plane(uint32_t width, uint32_t height, uint32_t colorMode, uint32_t stride, const Bytes& bits) {
  QxBitmap plane;
  plane.description = {width, height, colorMode, 0, nullptr, stride};
  plane.bits = bits.data();
  return plane;
}

class PointerCommandsTest : public ProtocolTest {
 protected:
  // Valid only once a pointer has been created, so tests first assert that the command succeeded.
  const CreatedPointer& Created() { return Recorder().createdPointers.back(); }

  // 8 x 4: the AND mask in the upper two rows, the XOR mask in the lower two; rows two bytes apart.
  const Bytes monochrome_ = {0xFF, 0, 0x0F, 0, 0x81, 0, 0x00, 0};
  // 3 x 2 pixels of 24 bits: nine bytes of colour per row, padded to a stride of 12.
  const Bytes colour_ = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
  // 2 x 2, one pixel narrower than the colour plane, in rows four bytes apart; the mask has the
  // same size and stride.
  const Bytes alpha_ = {0xA0, 0xA1, 0, 0, 0xB0, 0xB1, 0, 0};
  const Bytes mask_ = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
};

// The declared height of 4 covers both masks, so the pointer is 2 rows high and each half is 2 * 2
// = 4 bytes. Conversion expands the XOR half to 32-bit pixels, 8 * 4 = 32 bytes a row and 64 in
// all, and passes the AND half on as the mask.
TEST_F(PointerCommandsTest, AMonochromeShapeIsItsTwoHalvesOrWhiteOnBlackWhenConverted) {
  QxMousePointerParams p;
  p.flags = QxMousePointerParams::kMonochrome;
  p.hotspotX = 3;
  p.hotspotY = 1;
  p.color = Plane(8, 4, kColorMode1Bpp, 2, monochrome_);
  session->convertMonoCursorToColor = 0;
  ASSERT_EQ(Qx2CmdSetMousePointer(*session, p), kQxDone);
  EXPECT_TRUE(Created().monochrome);
  EXPECT_EQ(Created().hotSpotX, 3u);
  EXPECT_EQ(Created().first.descriptor.height, 2u);
  EXPECT_EQ(Created().first.bytes, (Bytes{0xFF, 0, 0x0F, 0}));
  EXPECT_EQ(Created().second.bytes, (Bytes{0x81, 0, 0x00, 0}));

  session->convertMonoCursorToColor = 1;
  ASSERT_EQ(Qx2CmdSetMousePointer(*session, p), kQxDone);
  const auto& converted = Created();
  EXPECT_FALSE(converted.monochrome);
  EXPECT_EQ(converted.first.descriptor.bitsPerPixel, 32u);
  EXPECT_EQ(converted.first.descriptor.stride, 32u);
  ASSERT_EQ(converted.first.bytes.size(), 64u);
  // Reads a pixel of the converted plane as one number; copying the bytes avoids any demand on
  // their alignment.
  const auto pixel = [&](size_t row, size_t x) {
    uint32_t value = 0;
    std::memcpy(&value, converted.first.bytes.data() + row * 32 + x * 4, 4);
    return value;
  };
  EXPECT_EQ(pixel(0, 0), 0x00FFFFFFu);  // 0x81: the outer pixels of the first XOR row are set
  EXPECT_EQ(pixel(0, 1), 0u);
  EXPECT_EQ(pixel(0, 7), 0x00FFFFFFu);
  EXPECT_EQ(pixel(1, 0), 0u);
  EXPECT_EQ(converted.second.bytes, (Bytes{0xFF, 0, 0x0F, 0}));  // the AND half is the mask
}

// The joined plane has four bytes per pixel, so 1 2 3 with alpha A0 becomes 1 2 3 A0. The alpha
// plane covers two of the three columns; the third pixel, 7 8 9 in the first row, has no alpha and
// becomes four zeros. The source's row padding is not carried over.
TEST_F(PointerCommandsTest, AColourShapeWithAlphaJoinsThemAndLeavesWhatTheAlphaMissesZero) {
  QxMousePointerParams p;
  p.colorFlags = QxMousePointerParams::kHasAlpha;
  p.color = Plane(3, 2, kColorMode24Bpp, 12, colour_);
  p.alpha = Plane(2, 2, kColorMode8Bpp, 4, alpha_);
  p.mask = Plane(2, 2, kColorMode1Bpp, 4, mask_);
  ASSERT_EQ(Qx2CmdSetMousePointer(*session, p), kQxDone);
  EXPECT_FALSE(Created().monochrome);
  EXPECT_EQ(Created().first.descriptor.stride, 12u);
  EXPECT_EQ(Created().first.bytes,
            (Bytes{1, 2, 3, 0xA0, 4, 5, 6, 0xA1, 0, 0, 0, 0, 11, 12, 13, 0xB0, 14, 15, 16, 0xB1, 0, 0, 0, 0}));
  EXPECT_EQ(Created().second.descriptor.width, 2u);
  EXPECT_EQ(Created().second.descriptor.stride, 4u);
  EXPECT_EQ(Created().second.bytes, mask_);
}

// A 48-pixel mask comes from the bitmap decoder in rows of 6 bytes, not 8: the engine is told the mask's own stride.
TEST_F(PointerCommandsTest, AnAlphaPointersMaskGoesOnWithItsOwnStride) {
  constexpr uint32_t kSide = 48, kMaskStride = 6;
  const Bytes colour(kSide * kSide * 4, 0x20), alpha(kSide * kSide, 0x80), mask(kMaskStride * kSide, 0x5A);
  QxMousePointerParams p;
  p.colorFlags = QxMousePointerParams::kHasAlpha;
  p.color = Plane(kSide, kSide, kColorMode32Bpp, kSide * 4, colour);
  p.alpha = Plane(kSide, kSide, kColorMode8Bpp, kSide, alpha);
  p.mask = Plane(kSide, kSide, kColorMode1Bpp, kMaskStride, mask);
  ASSERT_EQ(Qx2CmdSetMousePointer(*session, p), kQxDone);
  EXPECT_EQ(Created().second.descriptor.width, kSide);
  EXPECT_EQ(Created().second.descriptor.height, kSide);
  EXPECT_EQ(Created().second.descriptor.stride, kMaskStride);
  // As all mask bytes are alike, this shows that 6 * 48 = 288 bytes arrive, not that rows are in
  // place; the stride check above stands for that.
  EXPECT_EQ(Created().second.bytes, mask);
}

TEST_F(PointerCommandsTest, PlanesThatAreMissingTooSmallOrOfAnotherDepthAnswer5) {
  struct Case {
    const char* what;
    QxMousePointerParams params;
  };
  std::vector<Case> cases;
  // Starts from a shape that is accepted as it is, the one the restore test uses, and lets the
  // change spoil it. Thus a refusal can be put down to that change.
  const auto add = [&](const char* what, auto change) {
    QxMousePointerParams p;
    p.color = Plane(3, 2, kColorMode24Bpp, 12, colour_);
    p.mask = Plane(2, 2, kColorMode1Bpp, 4, mask_);
    change(p);
    cases.push_back({what, p});
  };
  add("no colour pixels", [](QxMousePointerParams& p) { p.color.bits = nullptr; });
  add("no mask pixels", [](QxMousePointerParams& p) { p.mask.bits = nullptr; });
  add("a mask of eight bits", [](QxMousePointerParams& p) { p.mask.description.colorMode = kColorMode8Bpp; });
  add("a monochrome shape of 24 bits", [](QxMousePointerParams& p) { p.flags = QxMousePointerParams::kMonochrome; });
  // Half of one row is zero rows, which leaves neither an AND nor an XOR mask.
  add("a monochrome shape one row high", [&](QxMousePointerParams& p) {
    p.flags = QxMousePointerParams::kMonochrome;
    p.color = Plane(8, 1, kColorMode1Bpp, 2, monochrome_);
  });
  add("alpha announced, none sent", [](QxMousePointerParams& p) { p.colorFlags = QxMousePointerParams::kHasAlpha; });
  // This describes two rows of 8 bytes while alpha_ holds 8 in all, so the depth has to be refused
  // before any pixel is read.
  add("alpha of 32 bits", [&](QxMousePointerParams& p) {
    p.colorFlags = QxMousePointerParams::kHasAlpha;
    p.alpha = Plane(2, 2, kColorMode32Bpp, 8, alpha_);
  });
  // Here the mask does not cover the alpha plane in width, and in the next case in height; either
  // is enough for a refusal.
  add("a mask narrower than the alpha plane", [&](QxMousePointerParams& p) {
    p.colorFlags = QxMousePointerParams::kHasAlpha;
    p.alpha = Plane(2, 2, kColorMode8Bpp, 4, alpha_);
    p.mask = Plane(1, 2, kColorMode1Bpp, 2, mask_);
  });
  add("a mask lower than the alpha plane", [&](QxMousePointerParams& p) {
    p.colorFlags = QxMousePointerParams::kHasAlpha;
    p.alpha = Plane(2, 2, kColorMode8Bpp, 4, alpha_);
    p.mask = Plane(2, 1, kColorMode1Bpp, 4, mask_);
  });
  // Alpha can be joined to colour bytes, but an 8-bit paletted pixel is only an index.
  add("alpha over a paletted shape", [&](QxMousePointerParams& p) {
    p.colorFlags = QxMousePointerParams::kHasAlpha;
    p.color.description.colorMode = kColorMode8Bpp;
    p.alpha = Plane(2, 2, kColorMode8Bpp, 4, alpha_);
  });
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Qx2CmdSetMousePointer(*session, c.params), kQxMissingData);
  }
  // The checks come before the engine is called, so not even a half-made pointer is left behind.
  EXPECT_TRUE(Recorder().createdPointers.empty());
}

// Without alpha the colour plane goes on unchanged, row padding included. Hiding hands the engine
// image 0 but keeps the created handle in the session, and restoring sets that handle again
// without creating another. The creation itself adds no entry to the recorded list, which holds
// just these two.
TEST_F(PointerCommandsTest, RestoreAfterHideSetsTheLastCreatedPointerAgain) {
  QxMousePointerParams p;
  p.color = Plane(3, 2, kColorMode24Bpp, 12, colour_);
  p.mask = Plane(2, 2, kColorMode1Bpp, 4, mask_);
  ASSERT_EQ(Qx2CmdSetMousePointer(*session, p), kQxDone);
  EXPECT_EQ(Created().first.bytes, colour_);
  const uint64_t image = session->pointerImage;
  ASSERT_NE(image, 0u);
  ASSERT_TRUE(Dispatch(StreamBuilder().Command(0x92).Command(0xBC).Take()));
  EXPECT_EQ(Recorder().pointers, (std::vector<uint64_t>{0, image}));
}

}  // namespace
}  // namespace protocol_test
