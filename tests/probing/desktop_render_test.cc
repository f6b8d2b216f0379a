/*
 * Checks the render probe from its arithmetic up to whole scenes. The first tests feed made-up
 * frame times, pixel arrays and colours to the helper functions, with no renderer involved. The
 * later ones render on the fixture's machine: one run dumps a picture to a file, another fills a
 * surface, adds an image from a decode buffer and reads the pixels back. That last test extends a
 * scene's list of rectangles with the image and hands the longer list to the verification.
 */
#include "probing/renderer/desktop_render_test.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "probe_fixture.h"
#include "probing/renderer/render_self_check.h"
#include "probing/renderer/test_engine_tables.h"
#include "win32/files.h"

namespace probing_test {
namespace {

using namespace ovn::gfx;

// The mean is cut to whole milliseconds and the rate is 1000 over it: 3+4+3+4+3 is 17, over 5
// gives 3, and 1000/3 gives 333. A mean of 0 cannot be divided by and gives 100000 instead. Five
// frames still count as one, and a failed run reports zeros whatever times it gathered.
TEST(DesktopRenderResultTest, TheAverageOfFiveFramesGivesTimeAndRate) {
  const struct {
    bool passed;
    std::vector<uint64_t> frames;
    bool supported;
    uint32_t numberOfFrames;
    uint64_t ms;
    uint32_t fps;
  } cases[] = {
      {true, {3, 4, 3, 4, 3}, true, 1, 3, 333},
      {true, {0, 0, 0, 0, 0}, true, 1, 0, 100000},
      {true, {9, 9, 9, 9, 12}, true, 1, 9, 111},
      {false, {5, 5}, false, 0, 0, 0},  // the third frame failed
  };
  for (const auto& c : cases) {
    const RenderResult result = RenderResultOf(GPU, c.passed, c.frames);
    EXPECT_EQ(result.EngineType, uint32_t{GPU});
    EXPECT_EQ(result.Supported, c.supported);
    EXPECT_EQ(result.NumberOfFrames, c.numberOfFrames);
    EXPECT_EQ(result.RenderTimeInMs, c.ms);
    EXPECT_EQ(result.FramePerSecond, c.fps);
  }
}

TEST(DesktopRenderResultTest, PixelsAreComparedInsideEachRectangleOnly) {
  constexpr uint32_t kWidth = 8, kHeight = 4, kStride = kWidth * 4;
  std::vector<uint8_t> pixels(kStride * kHeight, 0);
  const std::vector<SceneRect> red{{{2, 1, 4, 3}, kSceneRed}};
  EXPECT_FALSE(ComparePixels(pixels.data(), kWidth, kHeight, kStride, red));  // a black read-back
  // Right and bottom are exclusive, so the rectangle covers columns 2 and 3 of rows 1 and 2. Red
  // is the third byte of a pixel. The fourth is set to 0x7F to show that it is not compared.
  for (int y = 1; y < 3; ++y)
    for (int x = 2; x < 4; ++x) pixels[y * kStride + x * 4 + 2] = 0xFF, pixels[y * kStride + x * 4 + 3] = 0x7F;
  EXPECT_TRUE(ComparePixels(pixels.data(), kWidth, kHeight, kStride, red));
  // With no rectangles there is nothing to differ, so the comparison succeeds.
  EXPECT_TRUE(ComparePixels(pixels.data(), kWidth, kHeight, kStride, {}));
  // Byte 77: row 2 starts at 64, pixel 3 at 12 more, and green is the second byte.
  pixels[2 * kStride + 3 * 4 + 1] = 1;  // green differs in the last pixel
  EXPECT_FALSE(ComparePixels(pixels.data(), kWidth, kHeight, kStride, red));
  // A scene beyond the picture fails instead of reading outside it.
  EXPECT_FALSE(ComparePixels(pixels.data(), kWidth, kHeight, kStride, {{{2, 1, 4, 5}, kSceneRed}}));
}

// The colour's high byte comes first in memory. Pixels of 32 bits get a fourth byte of 0; rows of
// 24-bit pixels follow each other without padding, so one column of two rows takes 6 bytes.
TEST(DesktopRenderResultTest, SolidImagesHaveTheColourInEachPixel) {
  uint32_t bytes = 0;
  EXPECT_EQ(SolidImage(2, 1, kPixelFormat32Bit, 0x336699, bytes),
            (std::vector<uint8_t>{0x33, 0x66, 0x99, 0, 0x33, 0x66, 0x99, 0}));
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(SolidImage(1, 2, kPixelFormat24Bit, 0x0000FF, bytes), (std::vector<uint8_t>{0, 0, 0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(bytes, 3u);
  // A format that is neither of the two gives an empty image.
  EXPECT_TRUE(SolidImage(4, 4, 6, 0xFF, bytes).empty());
}

TEST_F(ProbeTest, DumpedPicturesAreWholeBitmapFiles) {
  ASSERT_TRUE(CreateGfxRenderSelfCheck()->Run({{WARP}, true, true}));
  const std::string name = DumpFileName("WARP");
  const std::filesystem::path file = win32::HostPath(std::u16string(name.begin(), name.end()).c_str());
  ASSERT_TRUE(std::filesystem::exists(file));
  // A bitmap file has 14 bytes of file header and 40 of picture header, then 4 bytes a pixel:
  // 9,216,054 bytes in all.
  EXPECT_EQ(std::filesystem::file_size(file), 54u + 1920u * 1200u * 4u);
  std::filesystem::remove(file);
}

// Both extra scenes, each with an image drawn from a system-memory decode buffer where no scene rectangle lies.
TEST_F(ProbeTest, ScenesWithAnImageFromADecodeBufferReadBackAsDrawn) {
  const engine::MonitorLayout& layout = TestMonitorLayout();
  const TestOptions options;
  const std::shared_ptr<GfxRenderer> bare = TestGfxRenderContext::MakeRendererForLayout(layout, options);
  ASSERT_TRUE(bare);

  TestGfxRenderContext context;
  RendererParams record{};
  context.SetUpForLayout(layout, options, record);
  ASSERT_TRUE(context.StartRendererForLayout(layout, options));
  const std::shared_ptr<GfxSurface> surface = context.GetSurface(kPrimarySurfaceId);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->Width(), kTestSurfaceWidth);
  EXPECT_EQ(surface->Height(), kTestSurfaceHeight);

  DesktopRenderTest test(context);
  const SceneRect image{{0, 0, 100, 50}, 0x336699};
  for (const std::vector<SceneRect>* scene : {&SevenRectangleScene(), &FiveRectangleScene()}) {
    ASSERT_TRUE(
        context.SolidFill(kPrimarySurfaceId, TestGfxRenderContext::SurfaceRect(*surface), GfxColor::Rgb(0, 0, 0)));
    // A scene colour holds red in its low byte, then green, then blue, so 0x336699 would be red
    // 0x99, green 0x66 and blue 0x33.
    for (const SceneRect& r : *scene)
      ASSERT_TRUE(context.SolidFill(kPrimarySurfaceId, r.rect,
                                    GfxColor::Rgb(r.color & 0xFF, (r.color >> 8) & 0xFF, (r.color >> 16) & 0xFF)));
    // A copy, because DrawImageFromDecodeBuffer appends the image's rectangle and the shared scene
    // must stay as it is.
    std::vector<SceneRect> expected = *scene;
    ASSERT_TRUE(test.DrawImageFromDecodeBuffer(image, {800, 450}, expected));
    // Also makes sure that back() is the added image and not a rectangle of the scene.
    ASSERT_EQ(expected.size(), scene->size() + 1);
    EXPECT_EQ(expected.back().rect, (base::Rect{800, 450, 900, 500}));
    EXPECT_EQ(expected.back().color, image.color);
    EXPECT_TRUE(test.VerifySurface(*surface, expected, ""));
    // The image really landed: the same place expected in another colour fails.
    expected.back().color = 0xFF00;
    EXPECT_FALSE(test.VerifySurface(*surface, expected, ""));
  }
}

}  // namespace
}  // namespace probing_test
