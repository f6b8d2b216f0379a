/*
 * Draws on a surface, presents it, and compares the rectangles and pixels that reach the window
 * with what was drawn. The fixture's cases hand the renderer a recording window, so a present can
 * be examined both as a list of rectangles and as the picture they add up to. One case uses a
 * window made with CreateWindowExW instead and reads its pixels back. Reads through the fixture's
 * At see the surface, reads through window.At see what was last shown, and several cases rely on
 * the two being different.
 */
#include <gtest/gtest.h>

#include "renderer_fixture.h"
#include "win32/machine_testing.h"
#include "win32/window.h"

namespace gfxtest {
namespace {

TEST_F(RendererTest, PresentHandsTheWindowOnlyWhatChanged) {
  ASSERT_TRUE(Fill({1, 1, 3, 2}, kRed));
  ASSERT_EQ(renderer->Present(ovn::gfx::kPresentNormal, 0, surface.get()), 0);
  ASSERT_EQ(window.presents.size(), 1u);
  EXPECT_EQ(window.presents[0], (std::vector<base::Rect>{{0, 0, 8, 8}}));  // a new surface is shown whole
  EXPECT_EQ(window.At(2, 1), kRed);
  EXPECT_EQ(window.At(0, 0), kBlack);

  ASSERT_EQ(renderer->Present(ovn::gfx::kPresentNormal, 0, surface.get()), 0);
  // The present still returns 0, but the window's Present is not called, so the count stays at 1.
  EXPECT_EQ(window.presents.size(), 1u);  // nothing changed, nothing to show

  ASSERT_TRUE(Fill({1, 1, 3, 2}, kBlue));
  ASSERT_EQ(renderer->Present(ovn::gfx::kPresentNormal, 0, surface.get()), 0);
  EXPECT_EQ(window.presents.back(), (std::vector<base::Rect>{{1, 1, 3, 2}}));
  EXPECT_EQ(window.At(2, 1), kBlue);

  // The blue fill's rectangle was used up by the present before, so this one reports the new
  // rectangle alone and not a box around both.
  ASSERT_TRUE(Fill({6, 6, 7, 7}, kGreen));
  ASSERT_EQ(renderer->Present(ovn::gfx::kPresentNormal, 0, surface.get()), 0);
  EXPECT_EQ(window.presents.back(), (std::vector<base::Rect>{{6, 6, 7, 7}}));
  EXPECT_EQ(window.At(6, 6), kGreen);
}

TEST_F(RendererTest, ADimmedTargetShowsThePictureDarkerAndKeepsTheSurface) {
  ASSERT_TRUE(Fill({0, 0, 8, 8}, 0xC86432));
  renderer->RenderTarget()->Dim(true, 40);
  // Dimming touches what is shown and not what is stored: the window gets 200 * 60 / 100 = 120 =
  // 0x78 for red, while At still reads the colour that was drawn.
  ASSERT_EQ(renderer->Present(ovn::gfx::kPresentWindow, 0, surface.get()), 0);
  EXPECT_EQ(window.At(3, 3), 0x783C1Eu);  // 60 percent of 200, 100 and 50
  EXPECT_EQ(At(3, 3), 0xC86432u);
  renderer->RenderTarget()->Dim(false, 40);
  // Nothing was drawn since the last present, so the case asks with kPresentWindow, which shows
  // the whole surface regardless.
  ASSERT_EQ(renderer->Present(ovn::gfx::kPresentWindow, 0, surface.get()), 0);
  EXPECT_EQ(window.At(3, 3), 0xC86432u);
}

TEST_F(RendererTest, APaintRequestShowsTheWholeSurface) {
  ASSERT_EQ(renderer->Present(ovn::gfx::kPresentWindow, 0, surface.get()), 0);
  EXPECT_EQ(window.presents.back(), (std::vector<base::Rect>{{0, 0, 8, 8}}));
}

TEST_F(RendererTest, WithoutAWindowPresentSucceedsAndShowsNothing) {
  ovn::gfx::RendererParams params;
  params.width = 4;
  params.height = 4;
  auto windowless = ovn::gfx::make_shared_gfx(GfxInitRenderer(&params));
  auto s = ovn::gfx::make_shared_gfx(windowless->CreateSurface(0, 4, 4));
  const base::Rect rect{0, 0, 1, 1};
  // The null colour means the current fill colour. Which one it is does not matter here, as the
  // fill just gives the present something to show.
  ASSERT_TRUE(s->SolidFill(&rect, nullptr, 1, nullptr));
  EXPECT_EQ(windowless->Present(ovn::gfx::kPresentNormal, 0, s.get()), 0);
  EXPECT_TRUE(window.presents.empty());
}

TEST_F(RendererTest, ASurfaceWithItsOwnWindowPresentsThere) {
  // Declared before the surface that is given its handle, so it is destroyed after that surface.
  RecordingWindow own;
  auto s = MakeSurface(4, 2, 2);
  s->SetWindow(ovn::gfx::kWindowAdd, own.Handle());
  EXPECT_EQ(s->Window(), own.Handle());
  ASSERT_EQ(renderer->Present(ovn::gfx::kPresentNormal, 0, s.get()), 0);
  EXPECT_EQ(own.presents.size(), 1u);
  EXPECT_TRUE(window.presents.empty());
}

TEST_F(RendererTest, PresentRefusesASurfaceTheRendererForgot) {
  // The fixture still holds its pointer to the surface, so the present below is refused because
  // the renderer no longer knows the surface, not because the pointer is null.
  renderer->DestroySurface(surface.get());
  EXPECT_NE(renderer->Present(ovn::gfx::kPresentNormal, 0, surface.get()), 0);
}

TEST_F(RendererTest, ReadbackBitmapKnowsWhetherTheSurfaceChanged) {
  ovn::gfx::unique_gfx<ovn::gfx::GfxBitmap> bitmap(surface->CreateReadbackBitmap());
  EXPECT_FALSE(bitmap->Changed());
  ASSERT_TRUE(Fill({0, 0, 1, 1}, kRed));
  // The mark stays set until ResetChanged clears it; asking for it does not clear it.
  EXPECT_TRUE(bitmap->Changed());
  bitmap->ResetChanged();
  EXPECT_FALSE(bitmap->Changed());

  uint8_t bgrx[8] = {};
  // Two pixels of 4 bytes fill the 8-byte row exactly. Bytes lie in the order blue, green, red,
  // unused, so index 2 is the red of the first pixel.
  EXPECT_TRUE(bitmap->CopyOut({0, 0, 2, 1}, false, bgrx, 8, 0));
  EXPECT_EQ(bgrx[2], 0xFF);
  // The right edge, 9, is past the width of 8. Such a copy is refused as a whole, whereas a fill
  // would be cut to the surface.
  EXPECT_FALSE(bitmap->CopyOut({7, 0, 9, 1}, false, bgrx, 8, 0));  // not inside the surface
}

TEST_F(RendererTest, TimingRecordAndRenderTargetComeWithTheRenderer) {
  ASSERT_NE(renderer->FrameTiming(), nullptr);
  ASSERT_NE(renderer->RenderTarget(), nullptr);
  EXPECT_EQ(renderer->RenderTarget()->Width(), 8u);
  EXPECT_EQ(renderer->RenderTarget()->Height(), 8u);
  EXPECT_EQ(renderer->Kind(), 5u);
}

}  // namespace
}  // namespace gfxtest

namespace gfxtest {
namespace {

LRESULT CALLBACK PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(RendererWindowTest, AWindowOfTheMachineTakesThePresentedPixels) {
  // Declared first, so it is destroyed last, after all that uses the window calls below.
  win32::testing::ScopedTestMachine machine;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = PlainProcedure;
  windowClass.lpszClassName = u"VdqxRendererTest";
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  HWND hwnd =
      CreateWindowExW(0, u"VdqxRendererTest", u"Session", WS_POPUP, 0, 0, 4, 2, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  {
    // The block ends the renderer and the surface before the pixels are read, so the picture has
    // to be kept by the window itself. It also ends them before the window they present to is
    // destroyed.
    ovn::gfx::RendererParams params;
    params.window = reinterpret_cast<uint64_t>(hwnd);
    params.width = 4;
    params.height = 2;
    auto renderer = ovn::gfx::make_shared_gfx(GfxInitRenderer(&params));
    auto surface = ovn::gfx::make_shared_gfx(renderer->CreateSurface(0, 4, 2));
    const GfxColor red = Rgb(kRed);
    const base::Rect rect{1, 1, 3, 2};
    ASSERT_TRUE(surface->SolidFill(&rect, &red, 1, nullptr));
    ASSERT_EQ(renderer->Present(ovn::gfx::kPresentNormal, 0, surface.get()), 0);
  }
  std::vector<uint8_t> pixels;
  SIZE size{};
  ASSERT_TRUE(win32::ReadWindowPixels(hwnd, pixels, size));
  // The lambda below takes a row to be 16 bytes, which holds just for a width of 4, so another
  // width must stop the test here.
  ASSERT_EQ(size.cx, 4);
  const auto at = [&](int x, int y) {
    // Pixel (2, 1) starts at byte 1 * 16 + 2 * 4 = 24, with blue first and red third.
    const uint8_t* p = &pixels[size_t(y) * 16 + size_t(x) * 4];
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  };
  EXPECT_EQ(at(1, 1), kRed);
  EXPECT_EQ(at(2, 1), kRed);
  EXPECT_EQ(at(0, 1), kBlack);
  EXPECT_EQ(at(1, 0), kBlack);
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  DestroyWindow(hwnd);
  UnregisterClassW(u"VdqxRendererTest", nullptr);
}

}  // namespace
}  // namespace gfxtest

namespace gfxtest {
namespace {

TEST_F(RendererTest, TheTextLayerIsShownAboveThePixelsAndSeenByNothingElse) {
  ASSERT_TRUE(Fill({0, 0, 8, 8}, kBlue));
  const std::vector<uint8_t> bits = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0};  // red, green
  ovn::gfx::BitmapDescription text;
  text.width = 2;
  text.height = 1;
  text.colorMode = ovn::gfx::kColorMode32Bpp;
  text.stride = 8;
  ASSERT_NE(surface->TextTrackingDraw(3, 3, text, bits.data(), 8), 0u);
  ASSERT_TRUE(Fill({0, 0, 8, 8}, kWhite));  // drawing beneath leaves the layer alone
  ASSERT_EQ(renderer->Present(ovn::gfx::kPresentNormal, 0, surface.get()), 0);
  EXPECT_EQ(window.At(3, 3), kRed);
  EXPECT_EQ(window.At(4, 3), kGreen);
  EXPECT_EQ(window.At(5, 3), kWhite);
  EXPECT_EQ(At(3, 3), kRed);  // readbacks show it too

  auto other = MakeSurface(1, 8, 8);
  base::Rect drawn;
  ASSERT_TRUE(other->BitBlt(nullptr, &drawn, {0, 0}, ovn::gfx::kSourceIsSurface, surface.get(), {}, nullptr, 0, 0xCC,
                            nullptr, nullptr));
  // Index 3 * 8 + 3 = 27 is pixel (3, 3), which is red in the layer but white from the second fill
  // beneath it.
  EXPECT_EQ(Pixels(*other)[3 * 8 + 3], kWhite);  // a copy sees the pixels beneath

  // Removes one pixel of the layer, not the whole bitmap: (3, 3) shows the white beneath again,
  // while the green at (4, 3) stays.
  ASSERT_NE(surface->TextTrackingDelete(3, 3, 1, 1), 0u);
  ASSERT_EQ(renderer->Present(ovn::gfx::kPresentNormal, 0, surface.get()), 0);
  EXPECT_EQ(window.At(3, 3), kWhite);
  EXPECT_EQ(window.At(4, 3), kGreen);
  // One row of two 4-byte pixels needs 8 bytes; with 7 the call draws nothing and returns 0.
  EXPECT_EQ(surface->TextTrackingDraw(0, 0, text, bits.data(), 7), 0u);  // fewer bytes than the bitmap needs
}

}  // namespace
}  // namespace gfxtest
