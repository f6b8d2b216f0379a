#pragma once
// A surface of the software renderer: pixman does the fills and keeps the regions, the raster-operation rows of
// raster_ops.h combine brush, source and destination. Every operation is cut to the surface; drawing marks what it
// touched, so that a present costs what changed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "canvas.h"
#include "gfx/surface.h"
#include "gfx/window.h"
#include "palette.h"
#include "region.h"

namespace gfxrender {

class VideoPicture;

class SoftwareSurface final : public ovn::gfx::GfxSurface {
 public:
  // Null when the size is refused or the memory cannot be had.
  static SoftwareSurface* Create(std::shared_ptr<Palette> palette, uint32_t id, uint32_t width, uint32_t height);
  ~SoftwareSurface() override;

  void Release() override { delete this; }
  bool Initialize(uint32_t id, uint32_t width, uint32_t height, uint32_t flags) override;
  uint32_t Id() const override { return id_; }
  uint32_t Width() const override { return canvas_->width; }
  uint32_t Height() const override { return canvas_->height; }
  uint64_t LastPoint() const override { return lastPoint_; }
  void SetLastPoint(uint64_t point) override { lastPoint_ = point; }

  bool ChangePalette(uint8_t firstEntry, const ovn::gfx::GfxColor* entries, uint16_t count) override;
  bool RealizePalette() override;
  bool NullClipRegion(const void* params) override;
  bool SimpleClipRegion(base::Rect rect) override;
  bool ComplexClipRegion(uint32_t count, const base::Rect* rects) override;
  bool NewSolidBrush(uint32_t color) override;
  bool NewPatternBrush(const ovn::gfx::BitmapDescription* pattern, const uint8_t* bits, uint32_t originX,
                       uint32_t originY) override;
  bool ChangeTextMode() override;
  bool TextOut(const ovn::gfx::GfxText* text) override;
  bool DrawPath(const ovn::gfx::GfxPath* path) override;
  uint32_t TextTrackingDraw(uint32_t x, uint32_t y, ovn::gfx::BitmapDescription bitmap, const uint8_t* bits,
                            uint32_t byteCount) override;
  uint32_t TextTrackingDelete(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override;
  bool GradientFill(uint8_t mode, uint32_t vertexCount, const ovn::gfx::GfxVertex* vertices, uint32_t meshCount,
                    const uint32_t* mesh) override;
  bool ChangeTextColor(const ovn::gfx::GfxColor* color) override;
  bool ChangeTextBackgroundColor(const ovn::gfx::GfxColor* color) override;
  bool SolidFill(const base::Rect* rect, const ovn::gfx::GfxColor* color, uint8_t clip,
                 const ovn::gfx::DrawOperation* op) override;
  bool ScrToScrBlt(const base::Point& destination, const base::Point& source, uint32_t width, uint32_t height,
                   uint8_t rop, ovn::gfx::BlitNotification* notification, const ovn::gfx::DrawOperation* op) override;
  bool BitBlt(const base::Rect* sourceRect, base::Rect* destRect, base::Point destination, uint8_t sourceFlags,
              ovn::gfx::GfxSurface* sourceSurface, ovn::gfx::BitmapDescription bitmap, const uint8_t* bits,
              uint32_t stride, uint8_t rop, ovn::gfx::BlitNotification* notification,
              const ovn::gfx::DrawOperation* op) override;
  bool BitBltImage(const base::Point& destination, const base::Point& source, uint32_t width, uint32_t height,
                   ovn::gfx::IDecodeBuffer* buffer, const ovn::gfx::BlitImageParams* params) override;

  ovn::gfx::GfxBitmap* CreateReadbackBitmap() override;
  void BeginDrawing() override;
  void SetWindow(uint32_t action, uint64_t window) override;
  uint64_t Window() const override { return window_; }
  uint32_t CapabilityValue() const override { return kCapabilityValue; }

  // Reads source pixels for destination rows: the source position of destination pixel (x, y) is (x, y) - offset.
  class Source;

  // Shows what changed since the last present (everything: all of the surface) and forgets it; show may be empty.
  void PresentTo(const std::function<void(const ovn::gfx::WindowFrame&)>& show, bool everything);
  // The shown pixels of a rectangle wholly inside the surface, blue, green, red; false otherwise.
  bool CaptureShown(const base::Rect& rect, std::span<uint8_t> pixels);

 private:
  static constexpr uint32_t kCapabilityValue = 3;

  // A pattern brush as it was set: its bits and colour table are copies.
  struct PatternBrush {
    ovn::gfx::BitmapDescription description;
    std::vector<uint8_t> bits;
    std::vector<ovn::gfx::GfxColor> colorTable;
    int32_t originX = 0;
    int32_t originY = 0;
  };

  // The drawing state that drawing start puts back.
  struct DrawState {
    std::optional<Region> clip;  // none: the whole surface
    ovn::gfx::GfxColor brush = ovn::gfx::GfxColor::Rgb(0, 0, 0);
    std::shared_ptr<const PatternBrush> pattern;  // set: the brush is this pattern
    ovn::gfx::GfxColor fill = ovn::gfx::GfxColor::Rgb(0, 0, 0);
    ovn::gfx::GfxColor path = ovn::gfx::GfxColor::Rgb(0, 0, 0);
    ovn::gfx::GfxColor text = ovn::gfx::GfxColor::Rgb(0, 0, 0);
    ovn::gfx::GfxColor textBackground = ovn::gfx::GfxColor::Rgb(255, 255, 255);
    bool opaqueText = false;
  };

  SoftwareSurface(std::shared_ptr<Palette> palette, uint32_t id, std::shared_ptr<Canvas> canvas);
  // Where a drawing operation may write: the area cut to the surface and, when asked, to the clip region.
  Region DrawableArea(const base::Rect& area, bool clip) const;
  // Combines brush and source into the region's pixels with a raster operation; the caller holds the lock.
  // bottomUp takes the rows from the last to the first, for a source below its destination on the same canvas.
  void Combine(const Region& region, uint8_t rop, const Source* source, bool blendAlpha, bool bottomUp = false);
  // The source pixels for count destination pixels from (x, y): where the source keeps them, or a copy in
  // sourceRow_.
  const uint32_t* SourceRow(const Source& source, int32_t x, int32_t y, int32_t count, const uint32_t* destination);
  bool BlitFrom(const Source& source, const base::Rect& destArea, uint8_t rop, bool clip, bool blendAlpha);
  // The part of a decoded picture that a BitBltImage draws, converted from its planes into the pixels.
  bool DrawVideoPicture(const base::Point& destination, const base::Point& source, uint32_t width, uint32_t height,
                        const VideoPicture& picture);
  // A line from (x0, y0) towards (x1, y1), without its last point, into the drawable area.
  void DrawLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t color, const Region& area);
  void FillGradientRect(bool vertical, const ovn::gfx::GfxVertex& a, const ovn::gfx::GfxVertex& b, const Region& area);
  void FillGradientTriangle(const ovn::gfx::GfxVertex& a, const ovn::gfx::GfxVertex& b, const ovn::gfx::GfxVertex& c,
                            const Region& area);
  // The brush's pixels for count destination pixels from (x, y).
  void BrushRow(int32_t x, int32_t y, int32_t count, uint32_t* out) const;

  std::shared_ptr<Palette> palette_;
  uint32_t id_;
  std::shared_ptr<Canvas> canvas_;
  DrawState state_;
  uint64_t lastPoint_ = 0;
  std::atomic<uint64_t> window_{0};
  std::vector<uint32_t> shown_;  // what a present shows, when the text layer is in use
  // Rows that drawing reads through, kept between operations; guarded by the canvas lock.
  std::vector<uint32_t> sourceRow_;
  std::vector<uint32_t> brushRow_;
};

// A rectangle given by origin and size from outside, as 64-bit edges cut to the 32-bit plane.
base::Rect RectFromOriginSize(int64_t left, int64_t top, int64_t width, int64_t height);

}  // namespace gfxrender
