#pragma once
// The desktop render test: whether the renderer draws correctly with one engine type, and how long a frame of
// drawing takes. A fixed scene is drawn five times on the primary surface of the test render context, read back
// after each frame and compared pixel by pixel with the colours it must have.

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "gfx/surface.h"
#include "probing/renderer/render_caps_cache.h"
#include "probing/renderer/test_render_context.h"

namespace ovn::gfx {

// Right and bottom are exclusive; the colour's low three bytes are red, green and blue from the lowest.
struct SceneRect {
  base::Rect rect;
  uint32_t color = 0;
};

inline constexpr uint32_t kTestFrames = 5;
inline constexpr uint32_t kSceneRed = 0xFF;

// The result of an engine test from whether all its frames passed and the milliseconds of each one that ran.
RenderResult RenderResultOf(uint32_t engineType, bool passed, const std::vector<uint64_t>& frameMs);

// Every pixel of every expected rectangle has its colour; the fourth byte of a pixel is not looked at. A rectangle
// outside the picture fails the comparison.
bool ComparePixels(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                   const std::vector<SceneRect>& expected);

// Four bytes a pixel of the colour (blue, green, red, 0), or three for pixel format 7; empty for any other format.
std::vector<uint8_t> SolidImage(uint32_t width, uint32_t height, uint32_t pixelFormat, uint32_t color,
                                uint32_t& bytesPerPixel);

// Two further scenes of the test, for users beside the self-check.
const std::vector<SceneRect>& SevenRectangleScene();
const std::vector<SceneRect>& FiveRectangleScene();

class DesktopRenderTest {
 public:
  explicit DesktopRenderTest(TestGfxRenderContext& context) : context_(context) {}

  // Draws, times and verifies one frame on surface 0; the elapsed time covers the drawing only.
  bool Frame(const std::string& dumpPath, uint64_t& elapsedMs);
  // Up to five frames; the engine's result.
  RenderResult Run(uint32_t engineType, const std::string& engineName, bool dumpBitmaps);
  // Reads the surface back and compares it with the expected rectangles; with a path, the picture is also written.
  bool VerifySurface(GfxSurface& surface, const std::vector<SceneRect>& expected, const std::string& dumpPath);

  // The image-blit step drawn from a system-memory decode buffer instead of an array.
  bool DrawImageFromDecodeBuffer(const SceneRect& source, base::Point destination, std::vector<SceneRect>& expected);

 private:
  TestGfxRenderContext& context_;
};

std::string DumpFileName(const std::string& engineName);

}  // namespace ovn::gfx
