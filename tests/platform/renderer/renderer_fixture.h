/*
 * Gives each test a fresh renderer and an 8 x 8 surface with id 0. Tests draw with Fill or on the
 * surface directly, then read the surface with At and Pixels, or the window with window.At after a
 * Present. Both sides use 0x00RRGGBB values, so they compare directly.
 */
#pragma once
// A renderer with one surface, a window that records what presents showed, and pixel reads through the surface's
// readback bitmap (the door that other readers use).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/gfx_render.h"
#include "gfx/shared_gfx.h"
#include "gfx/window.h"
#include "recording_window.h"

namespace gfxtest {

using ovn::gfx::GfxColor;

// 0x00RRGGBB.
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kRed = 0xFF0000;
inline constexpr uint32_t kGreen = 0x00FF00;
inline constexpr uint32_t kBlue = 0x0000FF;

inline GfxColor Rgb(uint32_t rgb) {
  return GfxColor::Rgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

class RendererTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kSide = 8;

  void SetUp() override {
    ovn::gfx::RendererParams params;
    params.window = window.Handle();
    params.width = kSide;
    params.height = kSide;
    renderer = ovn::gfx::make_shared_gfx(GfxInitRenderer(&params));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use both
    // pointers unchecked.
    ASSERT_TRUE(renderer);
    surface = MakeSurface(0, kSide, kSide);
    ASSERT_TRUE(surface);
  }

  std::shared_ptr<ovn::gfx::GfxSurface> MakeSurface(uint32_t id, uint32_t width, uint32_t height) {
    return ovn::gfx::make_shared_gfx(renderer->CreateSurface(id, width, height));
  }

  static std::vector<uint32_t> Pixels(ovn::gfx::GfxSurface& s) {
    ovn::gfx::unique_gfx<ovn::gfx::GfxBitmap> bitmap(s.CreateReadbackBitmap());
    std::vector<uint8_t> bytes(size_t(s.Width()) * s.Height() * 4);
    // The empty rectangle stands for the whole surface.
    EXPECT_TRUE(bitmap->CopyOut({}, false, bytes.data(), s.Width() * 4, 1));
    std::vector<uint32_t> rgb(size_t(s.Width()) * s.Height());
    for (size_t i = 0; i < rgb.size(); ++i) {
      rgb[i] = uint32_t{bytes[4 * i + 2]} << 16 | uint32_t{bytes[4 * i + 1]} << 8 | bytes[4 * i];
    }
    return rgb;
  }
  // Copies out the whole surface on each call. An x past the width is not caught while the index
  // stays in range: (8, 0) would read (0, 1).
  uint32_t At(int32_t x, int32_t y) { return Pixels(*surface).at(size_t(y) * surface->Width() + x); }

  // Leaves the given colour behind as the surface's fill colour. A clip of 1 keeps the fill inside
  // the clip region, and 0 ignores it.
  bool Fill(base::Rect rect, uint32_t rgb, uint8_t clip = 1) {
    const GfxColor color = Rgb(rgb);
    const ovn::gfx::DrawOperation op{0x9D, 2, 0};
    return surface->SolidFill(&rect, &color, clip, &op);
  }

  // Members are destroyed in reverse order, so the window outlives the renderer that holds its
  // handle.
  RecordingWindow window;
  std::shared_ptr<ovn::gfx::GfxRenderer> renderer;
  std::shared_ptr<ovn::gfx::GfxSurface> surface;
};

}  // namespace gfxtest
