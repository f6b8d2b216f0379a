/*
 * Checks how the templated forwarders turn a display or surface call into a status: done, failed,
 * or no surface. Fill sends one solid fill through the surface forwarder, which picks the
 * display's current surface, and pixel readback then shows where the colour landed. The display
 * forwarder calls the display itself, so it can change which surface later fills reach.
 */
#include "display/forwarders.h"

#include <gtest/gtest.h>

#include "display_fixture.h"

namespace displaytest {
namespace {

using ovn::gfx::CmdForDisplay;
using ovn::gfx::CmdForSurface;
using ovn::gfx::GfxDisplay;
using ovn::gfx::GfxSurface;

uint32_t Fill(GfxDisplay* display, base::Rect rect, uint32_t rgb) {
  const GfxColor color = Rgb(rgb);
  const ovn::gfx::DrawOperation op{0x9D, 2, 0};
  return CmdForSurface<&GfxSurface::SolidFill>(display, &rect, &color, uint8_t{1}, &op);
}

TEST(ForwardersTest, NoDisplayIsAFailureAndNoCurrentSurfaceIsNoSurface) {
  EXPECT_EQ(Fill(nullptr, {0, 0, 1, 1}, kRed), ovn::gfx::kForwardFailed);
  EXPECT_EQ(CmdForDisplay<&GfxDisplay::CmdChangeSurface>(nullptr, 0u, nullptr), ovn::gfx::kForwardFailed);
  ovn::gfx::Display empty({}, ovn::gfx::kShareAll, nullptr);
  EXPECT_EQ(Fill(&empty, {0, 0, 1, 1}, kRed), ovn::gfx::kForwardNoSurface);
}

TEST_F(DisplayTest, SurfaceForwardersDrawOnTheCurrentSurface) {
  ASSERT_EQ(Fill(display.get(), {1, 1, 2, 2}, kRed), ovn::gfx::kForwardDone);
  EXPECT_EQ(Pixel(0, 1, 1), kRed);
  ASSERT_EQ(CmdForDisplay<&GfxDisplay::CmdCreateSurface>(display.get(), 1u, 4u, 4u, nullptr), ovn::gfx::kForwardDone);
  // Creating surface 1 also made it current, so this fill lands there and surface 0 keeps its red
  // pixel.
  ASSERT_EQ(Fill(display.get(), {1, 1, 2, 2}, kGreen), ovn::gfx::kForwardDone);
  EXPECT_EQ(Pixel(1, 1, 1), kGreen);
  EXPECT_EQ(Pixel(0, 1, 1), kRed);
  EXPECT_EQ(CmdForDisplay<&GfxDisplay::CmdChangeSurface>(display.get(), 9u, nullptr), ovn::gfx::kForwardFailed);
}

TEST_F(DisplayTest, AFailingSurfaceOperationIsAFailure) {
  EXPECT_EQ(CmdForSurface<&GfxSurface::SolidFill>(display.get(), nullptr, nullptr, uint8_t{1}, nullptr),
            ovn::gfx::kForwardFailed);
}

TEST_F(DisplayTest, DrawingOnThePrimarySurfaceIsDroppedWhileWindowsAreBound) {
  Window own;
  ASSERT_TRUE(display->CmdCreateSurface(2, 4, 4, nullptr));
  display->SetRenderWindowForSurface(ovn::gfx::kWindowAdd, 2, own.Handle());
  // The create above left surface 2 current, so the test must return to surface 0 before drawing.
  ASSERT_TRUE(display->CmdChangeSurface(0, nullptr));
  // A dropped fill still reports done; only the pixel, still black, shows that nothing was drawn.
  EXPECT_EQ(Fill(display.get(), {0, 0, 1, 1}, kRed), ovn::gfx::kForwardDone);
  EXPECT_EQ(Pixel(0, 0, 0), kBlack);
  display->SetRenderWindowForSurface(ovn::gfx::kWindowRemove, 2, own.Handle());
  EXPECT_EQ(Fill(display.get(), {0, 0, 1, 1}, kRed), ovn::gfx::kForwardDone);
  EXPECT_EQ(Pixel(0, 0, 0), kRed);
}

}  // namespace
}  // namespace displaytest
