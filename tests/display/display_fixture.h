/*
 * Gives tests an initialised Display that draws through the software renderer into a recording
 * window. SetUp hands the display its session link, share mask and graphics interface, then
 * initialises it with a renderer built on that window. Tests draw through the display and check
 * the result in the window or through Pixel.
 */
#pragma once
// A display on the software renderer, whose window records what the presents showed.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/display.h"
#include "display/gfx_interface_impl.h"
#include "gfx/gfx_render.h"
#include "gfx/window.h"
#include "recording_window.h"

namespace displaytest {

using ovn::gfx::GfxColor;

inline constexpr uint32_t kRed = 0xFF0000;
inline constexpr uint32_t kGreen = 0x00FF00;
inline constexpr uint32_t kBlack = 0x000000;

using Window = gfxtest::RecordingWindow;

class DisplayTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 16;
  static constexpr uint32_t kHeight = 8;
  // The primary surface counts towards this limit, so three more surfaces fit.
  static constexpr uint16_t kMaxSurfaces = 4;

  void SetUp() override {
    ovn::gfx::DisplaySessionLink link;
    link.maxSurfaces = kMaxSurfaces;
    link.firstWindowBound = [this] { ++windowNotices; };
    display = std::make_unique<ovn::gfx::Display>(std::move(link), ovn::gfx::kShareAll,
                                                  std::make_unique<ovn::gfx::GfxInterfaceImpl>());
    ASSERT_TRUE(display->Initialize(MakeRenderer()));
  }

  std::shared_ptr<ovn::gfx::GfxRenderer> MakeRenderer() {
    ovn::gfx::RendererParams params;
    params.window = window.Handle();
    params.width = kWidth;
    params.height = kHeight;
    return ovn::gfx::make_shared_gfx(GfxInitRenderer(&params));
  }

  // A pixel of a surface, read as the readers of shared surfaces read it.
  uint32_t Pixel(uint32_t id, int32_t x, int32_t y) {
    // The bytes come as blue, green, red and one unused; the result is 0xRRGGBB, comparable with
    // the colour constants above.
    uint8_t bgrx[4] = {};
    EXPECT_TRUE(display->CopyBitmap(id, {x, y, x + 1, y + 1}, false, bgrx, 4, 0));
    return uint32_t{bgrx[2]} << 16 | uint32_t{bgrx[1]} << 8 | bgrx[0];
  }

  // Members are destroyed in reverse order: the display goes first, while the window and the
  // counter its callback writes to still exist.
  Window window;
  int windowNotices = 0;
  std::unique_ptr<ovn::gfx::Display> display;
};

inline GfxColor Rgb(uint32_t rgb) {
  return GfxColor::Rgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

}  // namespace displaytest
