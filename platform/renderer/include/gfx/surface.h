#pragma once
// A surface of the renderer: pixels, four bytes each (blue, green, red, unused), with their drawing state (clip
// region, brush, colours, text mode). The library makes surfaces; their owners give them back through Release.
// Drawing operations answer whether they did their work.

#include <cstdint>

#include "base/geometry.h"
#include "gfx/bitmap_description.h"
#include "gfx/color.h"
#include "gfx/decode_buffer.h"

namespace ovn::gfx {

// The longest side of a surface: no picture beyond it can be shown whole.
inline constexpr uint32_t kMaxSurfaceSide = 16384;

// What a drawing command asks for, handed with fills and blits.
struct DrawOperation {
  uint32_t commandByte = 0;
  uint32_t flags = 0;
  uint32_t bppIndex = 0;  // BITBLT only: the bitmap's colour mode when it is 0 to 9, else 0xFFFFFFFF
};

// Filled by the blits when the renderer wants the server told what it drew. This renderer asks for none.
struct BlitNotification {
  uint8_t notify = 0;
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t right = 0;
  uint32_t bottom = 0;
};

struct BlitImageParams {
  uint32_t sourceCode = 0;
  uint32_t flags = 0;
};

// A glyph of a text: width x height pixels in rows of whole bytes, the leftmost pixel in the highest bit; its
// top-left corner at the pen plus (dx1, dy1), after which the pen moves by (dx2, dy2).
struct GfxGlyph {
  uint32_t height = 0;
  uint32_t width = 0;
  int32_t dx1 = 0;
  int32_t dy1 = 0;
  int32_t dx2 = 0;
  int32_t dy2 = 0;
  uint16_t handle = 0;
  const uint8_t* bits = nullptr;
  uint32_t bitsLength = 0;
};

// A run of glyphs drawn from an origin, inside its bounds.
struct GfxText {
  base::Rect bounds;
  uint32_t count = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  const GfxGlyph* glyphs = nullptr;
};

// A path: independent segments, or subpaths of steps that go on from the start point one after the other.
struct GfxPathSegment {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
};
// The top two bits of a code give the direction (right, down, left, up), its low six bits the distance (0: value).
struct GfxPathPoint {
  uint8_t code = 0;
  uint32_t value = 0;
};
// A subpath whose type has bit 0 set moves without drawing.
struct GfxSubpath {
  uint8_t type = 0;
  uint32_t pointCount = 0;
  const GfxPathPoint* points = nullptr;
};
struct GfxPath {
  static constexpr uint8_t kKindMask = 0x07;
  static constexpr uint8_t kSubpaths = 0;
  static constexpr uint8_t kSegments = 1;
  static constexpr uint8_t kHasColor = 0x10;
  uint8_t flags = 0;
  GfxColor color;  // with kHasColor, it becomes the path colour
  uint8_t option = 0;
  int32_t startX = 0;
  int32_t startY = 0;
  uint32_t count = 0;
  const GfxPathSegment* segments = nullptr;  // kSegments
  const GfxSubpath* subpaths = nullptr;      // kSubpaths
};

// A vertex of a gradient; the top byte of each channel is its colour.
struct GfxVertex {
  int32_t x = 0;
  int32_t y = 0;
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  uint16_t alpha = 0;
};
static_assert(sizeof(GfxVertex) == 16);

// Gradient modes: a rectangle from left to right or from top to bottom, or triangles.
enum GradientMode : uint8_t {
  kGradientHorizontal = 0,
  kGradientVertical = 1,
  kGradientTriangles = 2,
};

// BITBLT source flags.
inline constexpr uint8_t kSourceHasColorTable = 0x01;
inline constexpr uint8_t kSourceHasRect = 0x02;
inline constexpr uint8_t kSourceIsSurface = 0x04;

// The raster operation that copies the source.
inline constexpr uint8_t kRopSourceCopy = 0xCC;

// A raster operation reads the source when its result depends on the source bit.
constexpr bool RopUsesSource(uint8_t rop) {
  return (((rop >> 2) ^ rop) & 0x33) != 0;
}

// Window actions of SetWindow.
enum WindowAction : uint32_t {
  kWindowAdd = 0,
  kWindowRemove = 1,
};

// A copy of a surface's pixels that other processes read: it knows whether the surface changed since it was last
// reset. Made by the surface and given back through the surface's ReleaseReadbackBitmap or its own Release.
class GfxBitmap {
 public:
  virtual bool Changed() const = 0;
  // Copies a region (the whole surface when it is empty) as blue, green, red, unused, top row first.
  virtual bool CopyOut(const base::Rect& region, bool flag, uint8_t* destination, uint32_t stride,
                       uint8_t firstFrame) = 0;
  virtual void ResetChanged() = 0;
  virtual void Release() = 0;

 protected:
  virtual ~GfxBitmap() = default;
};

class GfxSurface {
 public:
  virtual ~GfxSurface() = default;
  virtual void Release() = 0;
  virtual bool Initialize(uint32_t id, uint32_t width, uint32_t height, uint32_t flags) = 0;
  virtual uint32_t Id() const = 0;
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  // The command stream's last point, saved while drawing is on another surface.
  virtual uint64_t LastPoint() const = 0;
  virtual void SetLastPoint(uint64_t point) = 0;

  virtual bool ChangePalette(uint8_t firstEntry, const GfxColor* entries, uint16_t count) = 0;
  virtual bool RealizePalette() = 0;
  virtual bool NullClipRegion(const void* params) = 0;
  virtual bool SimpleClipRegion(base::Rect rect) = 0;
  // rects[0] bounds the region; the region is the union of rects[1] to rects[count - 1].
  virtual bool ComplexClipRegion(uint32_t count, const base::Rect* rects) = 0;
  virtual bool NewSolidBrush(uint32_t color) = 0;
  // The pattern is copied; it is tiled over the surface with its top-left pixel at the origin. A surface that keeps
  // no brush answers false.
  virtual bool NewPatternBrush(const BitmapDescription* pattern, const uint8_t* bits, uint32_t originX,
                               uint32_t originY) {
    (void)pattern;
    (void)bits;
    (void)originX;
    (void)originY;
    return false;
  }
  virtual bool ChangeTextMode() = 0;
  // Set bits are the text colour; in opaque mode the bounds are filled with the text background first. A surface
  // that draws no text answers false.
  virtual bool TextOut(const GfxText* text) {
    (void)text;
    return false;
  }
  virtual bool ChangeTextColor(const GfxColor* color) = 0;
  virtual bool ChangeTextBackgroundColor(const GfxColor* color) = 0;
  // Lines one pixel wide in the path colour, each drawn without its last point. A surface that draws no paths
  // answers false.
  virtual bool DrawPath(const GfxPath* path) {
    (void)path;
    return false;
  }
  // Each mesh element names two vertices (the opposite corners of a rectangle) or three (a triangle); an element
  // that names a missing vertex is skipped. A surface that draws no gradients answers false.
  virtual bool GradientFill(uint8_t mode, uint32_t vertexCount, const GfxVertex* vertices, uint32_t meshCount,
                            const uint32_t* mesh) {
    (void)mode;
    (void)vertexCount;
    (void)vertices;
    (void)meshCount;
    (void)mesh;
    return false;
  }
  // Text tracking: bitmaps placed in a layer above the surface that presents and readbacks show and nothing else
  // sees; a deleted rectangle uncovers what is beneath. Non-zero when done; a surface without the layer answers 0.
  virtual uint32_t TextTrackingDraw(uint32_t x, uint32_t y, BitmapDescription bitmap, const uint8_t* bits,
                                    uint32_t byteCount) {
    (void)x;
    (void)y;
    (void)bitmap;
    (void)bits;
    (void)byteCount;
    return 0;
  }
  virtual uint32_t TextTrackingDelete(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    return 0;
  }
  // A given colour becomes the fill colour; clip 0 ignores the clip region.
  virtual bool SolidFill(const base::Rect* rect, const GfxColor* color, uint8_t clip, const DrawOperation* op) = 0;
  virtual bool ScrToScrBlt(const base::Point& destination, const base::Point& source, uint32_t width, uint32_t height,
                           uint8_t rop, BlitNotification* notification, const DrawOperation* op) = 0;
  // With a raster operation that reads a source, the source is a surface (kSourceIsSurface) or the bitmap, cut to
  // sourceRect when kSourceHasRect is set; the rectangle drawn to is written into destRect. Without one, destRect is
  // the rectangle to draw.
  virtual bool BitBlt(const base::Rect* sourceRect, base::Rect* destRect, base::Point destination, uint8_t sourceFlags,
                      GfxSurface* sourceSurface, BitmapDescription bitmap, const uint8_t* bits, uint32_t stride,
                      uint8_t rop, BlitNotification* notification, const DrawOperation* op) = 0;
  virtual bool BitBltImage(const base::Point& destination, const base::Point& source, uint32_t width, uint32_t height,
                           IDecodeBuffer* buffer, const BlitImageParams* params) = 0;

  virtual bool BeforePresent() { return true; }
  virtual GfxBitmap* CreateReadbackBitmap() { return nullptr; }
  virtual void ReleaseReadbackBitmap(GfxBitmap* bitmap) {
    if (bitmap) bitmap->Release();
  }
  virtual void EndOfFrame() {}
  // Drawing starts: the drawing state goes back to its first values; the pixels stay.
  virtual void BeginDrawing() {}
  virtual void SetWindow(uint32_t action, uint64_t window) {
    (void)action;
    (void)window;
  }
  virtual uint64_t Window() const { return 0; }
  // The value that the primary surface advertises to the server.
  virtual uint32_t CapabilityValue() const { return 0; }
  // Drawing moves to another surface.
  virtual bool Leave() { return true; }
};

}  // namespace ovn::gfx
