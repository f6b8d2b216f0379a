// How a pointer image looks in the session window: monochrome planes, masked colour, colour with alpha.

#include <gtest/gtest.h>

#include "engine/pointer_picture.h"

namespace {

using engine::ComposePointer;
using engine::PointerBitmapDescriptor;

TEST(PointerPictureTest, MonochromePlanesAreTransparentBlackOrWhite) {
  // Two pixels a row, one row: AND 1 0, XOR 0 1.
  const uint8_t andPlane[] = {0x80, 0};
  const uint8_t xorPlane[] = {0x40, 0};
  // The descriptors give width, height, bits per pixel, bytes per row and the bits. The highest
  // bit is the leftmost pixel, so 0x80 reads 1 0.
  const PointerBitmapDescriptor first{2, 1, 1, 2, andPlane}, second{2, 1, 1, 2, xorPlane};
  const auto picture = ComposePointer(1, 0, true, andPlane, first, xorPlane, second);
  EXPECT_EQ(picture.hotSpotX, 1u);
  // AND 1 with XOR 0 leaves the screen as it is, alpha 0; AND 0 with XOR 1 is opaque white.
  EXPECT_EQ(picture.pixels, (std::vector<uint32_t>{0x00000000, 0xFFFFFFFF}));
}

TEST(PointerPictureTest, ColourIsMaskedUnlessItCarriesAlpha) {
  // 0x40 reads 0 1: the first pixel is shown and the second is masked out.
  const uint8_t mask[] = {0x40, 0, 0, 0};
  const PointerBitmapDescriptor maskPlane{2, 1, 1, 4, mask};
  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 0, 0};
  const auto masked = ComposePointer(0, 0, false, rgb, {2, 1, 24, 8, rgb}, mask, maskPlane);
  // Bytes come blue, green, red, so 1 2 3 gives 0x030201. A masked pixel keeps its colour and gets
  // alpha 0.
  EXPECT_EQ(masked.pixels, (std::vector<uint32_t>{0xFF030201, 0x00060504}));
  const uint8_t argb[] = {1, 2, 3, 0x80, 4, 5, 6, 0};
  const auto blended = ComposePointer(0, 0, false, argb, {2, 1, 32, 8, argb}, mask, maskPlane);
  // The fourth byte is now the alpha, so the first pixel has 0x80 where the mask alone gave 0xFF.
  EXPECT_EQ(blended.pixels, (std::vector<uint32_t>{0x80030201, 0x00060504}));
}

TEST(PointerPictureTest, PlanesThatCannotBeReadShowNothing) {
  const uint8_t bits[8] = {};
  const PointerBitmapDescriptor mask{2, 1, 1, 4, bits};
  EXPECT_TRUE(ComposePointer(0, 0, false, bits, {2, 1, 8, 4, bits}, bits, mask).pixels.empty());   // paletted
  // Two pixels of 32 bits need 8 bytes, but a row has 4.
  EXPECT_TRUE(ComposePointer(0, 0, false, bits, {2, 1, 32, 4, bits}, bits, mask).pixels.empty());  // short rows
  EXPECT_TRUE(ComposePointer(0, 0, false, bits, {2, 2, 24, 8, bits}, bits, mask).pixels.empty());  // short mask
  EXPECT_TRUE(ComposePointer(0, 0, true, nullptr, {2, 1, 1, 2, nullptr}, bits, mask).pixels.empty());
}

}  // namespace
