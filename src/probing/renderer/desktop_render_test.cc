#include "probing/renderer/desktop_render_test.h"

#include <cstdint>

#include "display/sys_decode_buffer.h"
#include "gfx/shared_gfx.h"
#include "probing/bitmap_file.h"
#include "trace/trace.h"
#include "win32/steady_clock.h"

namespace ovn::gfx {
namespace {

constexpr int32_t kGap = 100;
constexpr uint32_t kBytesPerPixel = 4;
constexpr uint32_t kThreeBytesPerPixel = 3;
constexpr uint64_t kMsPerSecond = 1000;
constexpr uint32_t kFpsOfAZeroFrame = 100000;
constexpr uint8_t kArrayImage = 0;
constexpr uint32_t kBlack = 0;
const base::Rect kRectA{200, 150, 800, 600};

uint8_t Red(uint32_t color) {
  return uint8_t(color);
}
uint8_t Green(uint32_t color) {
  return uint8_t(color >> 8);
}
uint8_t Blue(uint32_t color) {
  return uint8_t(color >> 16);
}
GfxColor ColorOf(uint32_t color) {
  return GfxColor::Rgb(Red(color), Green(color), Blue(color));
}

uint32_t Width(const base::Rect& r) {
  return static_cast<uint32_t>(r.right - r.left);
}
uint32_t Height(const base::Rect& r) {
  return static_cast<uint32_t>(r.bottom - r.top);
}

// A copy below its source starts 100 pixels under the source's bottom, a copy right of it 100 pixels past its right.
SceneRect Below(const SceneRect& s) {
  return {{s.rect.left, s.rect.bottom + kGap, s.rect.right, s.rect.bottom + kGap + int32_t(Height(s.rect))}, s.color};
}
SceneRect RightOf(const SceneRect& s) {
  return {{s.rect.right + kGap, s.rect.top, s.rect.right + kGap + int32_t(Width(s.rect)), s.rect.bottom}, s.color};
}

BitmapDescription ImageDescription(uint32_t width, uint32_t height) {
  BitmapDescription description;
  description.width = width;
  description.height = height;
  description.colorMode = kColorMode32Bpp;
  description.stride = width * kBytesPerPixel;
  return description;
}

uint64_t ElapsedMs(int64_t startNs) {
  return static_cast<uint64_t>(win32::SteadyClockNanoseconds() - startNs) / 1'000'000;
}

}  // namespace

RenderResult RenderResultOf(uint32_t engineType, bool passed, const std::vector<uint64_t>& frameMs) {
  RenderResult result{engineType};
  if (!passed) return result;
  uint64_t sum = 0;
  for (const uint64_t ms : frameMs) sum += ms;
  const uint64_t average = sum / kTestFrames;
  result.Supported = true;
  result.NumberOfFrames = 1;
  result.RenderTimeInMs = average;
  result.FramePerSecond = average ? static_cast<uint32_t>(kMsPerSecond / average) : kFpsOfAZeroFrame;
  return result;
}

bool ComparePixels(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                   const std::vector<SceneRect>& expected) {
  for (size_t index = 0; index < expected.size(); ++index) {
    const auto& [r, color] = expected[index];
    DVQ_TRACE(DVQ_INFO, "ComparePixels: height %u, width %u, rectangle %zu", Height(r), Width(r), index);
    if (r.left < 0 || r.top < 0 || r.right > int32_t(width) || r.bottom > int32_t(height)) {
      DVQ_TRACE(DVQ_ERROR, "ComparePixels: the surface of %ux%u is smaller than the scene", width, height);
      return false;
    }
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        const uint8_t* p = pixels + size_t(y) * stride + size_t(x) * kBytesPerPixel;
        if (p[2] == Red(color) && p[1] == Green(color) && p[0] == Blue(color)) continue;
        const char* channel = p[2] != Red(color) ? "red" : p[1] != Green(color) ? "green" : "blue";
        DVQ_TRACE(DVQ_ERROR,
                  "ComparePixels: %s differs: rect { %d, %d, %d, %d} Expected color { %u, %u, %u } "
                  "Found color { %u, %u, %u } Index: (%d,%d)",
                  channel, r.left, r.top, r.right, r.bottom, Red(color), Green(color), Blue(color), p[2], p[1], p[0],
                  x - r.left, y - r.top);
        return false;
      }
  }
  return true;
}

std::vector<uint8_t> SolidImage(uint32_t width, uint32_t height, uint32_t pixelFormat, uint32_t color,
                                uint32_t& bytesPerPixel) {
  bytesPerPixel = pixelFormat == kPixelFormat24Bit   ? kThreeBytesPerPixel
                  : pixelFormat == kPixelFormat32Bit ? kBytesPerPixel
                                                     : 0;
  if (!bytesPerPixel) return {};
  std::vector<uint8_t> image(size_t{width} * height * bytesPerPixel, 0);
  for (size_t pixel = 0; pixel < image.size(); pixel += bytesPerPixel) {
    image[pixel] = Blue(color);
    image[pixel + 1] = Green(color);
    image[pixel + 2] = Red(color);
  }
  return image;
}

const std::vector<SceneRect>& SevenRectangleScene() {
  static const std::vector<SceneRect> scene{{{960, 0, 1920, 600}, 0xFF00},    {{960, 600, 1920, 1200}, 0xFFFF},
                                            {{0, 600, 960, 1200}, 0xFF00FF},  {{10, 20, 200, 400}, 0xFF},
                                            {{200, 300, 600, 400}, 0xFF0000}, {{600, 20, 790, 400}, 0xFF00},
                                            {{200, 20, 600, 120}, 0xFFFF}};
  return scene;
}

const std::vector<SceneRect>& FiveRectangleScene() {
  static const std::vector<SceneRect> scene{{{253, 277, 477, 389}, 0xFF},
                                            {{157, 213, 461, 261}, 0xFF0000},
                                            {{205, 485, 477, 533}, 0xFF00},
                                            {{960, 600, 1920, 1200}, 0xFFFF},
                                            {{0, 600, 960, 1200}, 0xFF00FF}};
  return scene;
}

std::string DumpFileName(const std::string& engineName) {
  return "DesktopRenderSingleMonitor_" + engineName + ".bmp";
}

bool DesktopRenderTest::VerifySurface(GfxSurface& surface, const std::vector<SceneRect>& expected,
                                      const std::string& dumpPath) {
  unique_gfx<GfxBitmap> bitmap = make_unique_gfx(surface.CreateReadbackBitmap());
  if (!bitmap) {
    DVQ_TRACE(DVQ_ERROR, "DesktopRenderTest::VerifySurface: no read-back bitmap");
    return false;
  }
  const uint32_t width = surface.Width(), height = surface.Height(), stride = width * kBytesPerPixel;
  std::vector<uint8_t> pixels(size_t{stride} * height, 0);
  const bool copied = bitmap->CopyOut({}, false, pixels.data(), stride, true);
  // The surface takes its bitmap back and gives it back to the library.
  surface.ReleaseReadbackBitmap(bitmap.release());
  if (!copied) {
    DVQ_TRACE(DVQ_ERROR, "DesktopRenderTest::VerifySurface: the surface cannot be read back");
    return false;
  }
  if (!dumpPath.empty() && !SaveBitmapToFile(pixels.data(), width, height, dumpPath))
    DVQ_TRACE(DVQ_ERROR, "DesktopRenderTest::VerifySurface: cannot write %s", dumpPath.c_str());
  return ComparePixels(pixels.data(), width, height, stride, expected);
}

bool DesktopRenderTest::Frame(const std::string& dumpPath, uint64_t& elapsedMs) {
  const SceneRect a{kRectA, kSceneRed};
  const SceneRect b = Below(a), c = RightOf(a), d = RightOf(b);
  const std::vector<SceneRect> scene{a};
  uint32_t bytesPerPixel = 0;
  const std::vector<uint8_t> image =
      SolidImage(Width(a.rect), Height(a.rect), kPixelFormat32Bit, a.color, bytesPerPixel);
  const BitmapDescription description = ImageDescription(Width(a.rect), Height(a.rect));

  const std::shared_ptr<GfxSurface> surface = context_.GetSurface(kPrimarySurfaceId);
  if (!surface) {
    DVQ_TRACE(DVQ_ERROR, "DesktopRenderTest::Frame: no primary surface");
    return false;
  }
  // Only the drawing is timed: the image that the blit draws is made before it, and the read-back comes after.
  const int64_t startNs = win32::SteadyClockNanoseconds();
  if (!context_.SolidFill(kPrimarySurfaceId, TestGfxRenderContext::SurfaceRect(*surface), ColorOf(kBlack))) {
    DVQ_TRACE(DVQ_ERROR, "DesktopRenderTest::Frame: the surface cannot be cleared");
    return false;
  }
  for (const SceneRect& r : scene)
    if (!context_.SolidFill(kPrimarySurfaceId, r.rect, ColorOf(r.color))) {
      DVQ_TRACE(DVQ_ERROR, "DesktopRenderTest::Frame: a scene rectangle cannot be filled");
      return false;
    }
  if (!context_.ScreenCopy(kPrimarySurfaceId, {b.rect.left, b.rect.top}, {a.rect.left, a.rect.top}, Width(a.rect),
                           Height(a.rect))) {
    DVQ_TRACE(DVQ_ERROR, "DesktopRenderTest::Frame: the copy below cannot be made");
    return false;
  }
  if (!context_.ImageBlit(kPrimarySurfaceId, {0, 0, int32_t(Width(a.rect)), int32_t(Height(a.rect))},
                          {c.rect.left, c.rect.top}, kArrayImage, description, image.data(), description.stride)) {
    DVQ_TRACE(DVQ_ERROR, "DesktopRenderTest::Frame: the image cannot be drawn");
    return false;
  }
  if (!context_.ScreenCopy(kPrimarySurfaceId, {d.rect.left, d.rect.top}, {b.rect.left, b.rect.top}, Width(b.rect),
                           Height(b.rect))) {
    DVQ_TRACE(DVQ_ERROR, "DesktopRenderTest::Frame: the copy to the right cannot be made");
    return false;
  }
  elapsedMs = ElapsedMs(startNs);
  return VerifySurface(*surface, {a, b, c, d}, dumpPath);
}

RenderResult DesktopRenderTest::Run(uint32_t engineType, const std::string& engineName, bool dumpBitmaps) {
  const std::string dumpPath = dumpBitmaps ? DumpFileName(engineName) : std::string();
  std::vector<uint64_t> frameMs;
  bool passed = false;
  for (uint32_t frame = 0; frame < kTestFrames; ++frame) {
    uint64_t elapsed = 0;
    passed = Frame(dumpPath, elapsed);
    if (!passed) {
      DVQ_TRACE(DVQ_ERROR, "DesktopRenderTest::Run: %s failed frame %u", engineName.c_str(), frame);
      break;
    }
    frameMs.push_back(elapsed);
  }
  const RenderResult result = RenderResultOf(engineType, passed, frameMs);
  DVQ_TRACE(DVQ_INFO, "DesktopRenderTest::Run: %s, %llu ms a frame", engineName.c_str(),
            static_cast<unsigned long long>(result.RenderTimeInMs));
  return result;
}

bool DesktopRenderTest::DrawImageFromDecodeBuffer(const SceneRect& source, base::Point destination,
                                                  std::vector<SceneRect>& expected) {
  uint32_t bytesPerPixel = 0;
  std::vector<uint8_t> image =
      SolidImage(Width(source.rect), Height(source.rect), kPixelFormat32Bit, source.color, bytesPerPixel);
  const BitmapDescription description = ImageDescription(Width(source.rect), Height(source.rect));
  SysDecodeBuffer buffer(PictureOfBitmap(description), description.stride, image.data());
  if (!context_.ImageBlitFromBuffer(kPrimarySurfaceId, destination, {0, 0}, description.width, description.height,
                                    &buffer))
    return false;
  expected.push_back({{destination.x, destination.y, destination.x + int32_t(description.width),
                       destination.y + int32_t(description.height)},
                      source.color});
  return true;
}

}  // namespace ovn::gfx
