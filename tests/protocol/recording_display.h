/*
 * Implements the display and surface interfaces without drawing: calls end as entries in public
 * vectors and counters that a test reads afterwards. The methods that record copy the arrays
 * behind their pointers, because the caller's memory need not outlast the call, and they report
 * success. RecordingDisplay owns the surfaces by id and begins with surface 0 as the current one;
 * handlers reach a surface through GetCurrentSurface or GetSurface. Two flags on the display let a
 * test force a failed creation or a missing current surface.
 */
#pragma once
// A display whose surfaces record what the handlers ask of them, for the tests that check arguments the pixels
// cannot show (operation records, clip rectangles, last points).

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "display/gfx_display.h"
#include "gfx/surface.h"

namespace protocol_test {

struct FillCall {
  base::Rect rect;
  // Empty when the caller passed no colour, which keeps that case apart from a fill in black.
  std::optional<ovn::gfx::GfxColor> color;
  uint8_t clip = 0;
  ovn::gfx::DrawOperation op;
};

// Each kind of call has its own list in call order, so the order between different kinds, such as
// a fill and a clip, is not kept.
class RecordingSurface final : public ovn::gfx::GfxSurface {
 public:
  explicit RecordingSurface(uint32_t id) : id_(id) {}

  std::vector<FillCall> fills;
  std::vector<std::vector<base::Rect>> complexClips;
  std::vector<base::Rect> simpleClips;
  int nullClips = 0;
  int realizedPalettes = 0;
  std::vector<uint32_t> brushes;
  // The index of the first entry changed, with the new entries from there on.
  std::vector<std::pair<uint8_t, std::vector<ovn::gfx::GfxColor>>> palettes;
  struct Copy {
    base::Point destination, source;
    uint32_t width, height;
    uint8_t rop;
    ovn::gfx::DrawOperation op;
  };
  std::vector<Copy> copies;
  int drawingStarts = 0;
  struct Blit {
    base::Rect sourceRect, destRect;
    base::Point destination;
    uint8_t sourceFlags;
    // Kept for comparing identity only; the record does not own the surface or keep it alive.
    GfxSurface* sourceSurface;
    uint8_t rop;
    ovn::gfx::DrawOperation op;
  };
  std::vector<Blit> blits;
  ovn::gfx::BlitNotification notification;  // what the blits hand back
  struct Pattern {
    ovn::gfx::BitmapDescription description;
    std::vector<uint8_t> bits;
    uint32_t originX, originY;
  };
  std::vector<Pattern> patterns;
  struct Text {
    // The copied struct still points at the caller's glyph array, so read the glyphs from the
    // vector below.
    ovn::gfx::GfxText text;
    std::vector<ovn::gfx::GfxGlyph> glyphs;
  };
  std::vector<Text> texts;
  struct Path {
    // As with Text, the pointers inside this copy are the caller's; the two vectors hold the data
    // itself.
    ovn::gfx::GfxPath path;
    std::vector<ovn::gfx::GfxPathSegment> segments;
    std::vector<std::vector<ovn::gfx::GfxPathPoint>> subpaths;
  };
  std::vector<Path> paths;
  struct Gradient {
    uint8_t mode;
    std::vector<ovn::gfx::GfxVertex> vertices;
    // Vertex indexes in one flat list, three for each triangle or two for each element of another
    // mode.
    std::vector<uint32_t> mesh;
  };
  std::vector<Gradient> gradients;
  struct TrackedText {
    uint32_t x, y;
    ovn::gfx::BitmapDescription bitmap;
    uint32_t byteCount;
  };
  std::vector<TrackedText> trackedTexts;
  std::vector<std::array<uint32_t, 4>> trackingDeletes;  // x, y, width, height

  // Leaves the object alone, since the display's map owns it through a unique_ptr and deleting it
  // here would free it twice.
  void Release() override {}
  bool Initialize(uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }
  uint32_t Id() const override { return id_; }
  // Fixed at 64 x 64, whatever size the creation command asked for.
  uint32_t Width() const override { return 64; }
  uint32_t Height() const override { return 64; }
  uint64_t LastPoint() const override { return lastPoint_; }
  void SetLastPoint(uint64_t point) override { lastPoint_ = point; }
  bool ChangePalette(uint8_t first, const ovn::gfx::GfxColor* entries, uint16_t count) override {
    palettes.emplace_back(first, std::vector<ovn::gfx::GfxColor>(entries, entries + count));
    return true;
  }
  bool RealizePalette() override {
    ++realizedPalettes;
    return true;
  }
  bool NullClipRegion(const void*) override {
    ++nullClips;
    return true;
  }
  bool SimpleClipRegion(base::Rect rect) override {
    simpleClips.push_back(rect);
    return true;
  }
  bool ComplexClipRegion(uint32_t count, const base::Rect* rects) override {
    complexClips.emplace_back(rects, rects + count);
    return true;
  }
  bool NewSolidBrush(uint32_t color) override {
    brushes.push_back(color);
    return true;
  }
  bool NewPatternBrush(const ovn::gfx::BitmapDescription* pattern, const uint8_t* bits, uint32_t originX,
                       uint32_t originY) override {
    // Takes stride x height bytes, so a stride of 4 and a height of 8 copy 32. The product is
    // formed in size_t to keep it from wrapping at 32 bits on a 64-bit build.
    patterns.push_back({*pattern, {bits, bits + size_t{pattern->stride} * pattern->height}, originX, originY});
    return true;
  }
  bool TextOut(const ovn::gfx::GfxText* text) override {
    texts.push_back({*text, {text->glyphs, text->glyphs + text->count}});
    return true;
  }
  bool DrawPath(const ovn::gfx::GfxPath* path) override {
    // The one count is the length of whichever array is present: a path with null segments, two
    // subpaths and a count of 2 gives no segments and two point lists.
    Path copy{*path, {}, {}};
    if (path->segments) copy.segments.assign(path->segments, path->segments + path->count);
    for (uint32_t i = 0; path->subpaths && i < path->count; ++i)
      copy.subpaths.emplace_back(path->subpaths[i].points, path->subpaths[i].points + path->subpaths[i].pointCount);
    paths.push_back(std::move(copy));
    return true;
  }
  bool GradientFill(uint8_t mode, uint32_t vertexCount, const ovn::gfx::GfxVertex* vertices, uint32_t meshCount,
                    const uint32_t* mesh) override {
    // The mesh count is in elements, not indexes: two triangles copy 6 indexes, two elements of
    // another mode copy 4.
    const uint32_t perElement = mode == ovn::gfx::kGradientTriangles ? 3 : 2;
    gradients.push_back({mode, {vertices, vertices + vertexCount}, {mesh, mesh + size_t{meshCount} * perElement}});
    return true;
  }
  uint32_t TextTrackingDraw(uint32_t x, uint32_t y, ovn::gfx::BitmapDescription bitmap, const uint8_t*,
                            uint32_t byteCount) override {
    // Of the bits only the byte count is kept, so a test can check the size but not the content.
    trackedTexts.push_back({x, y, bitmap, byteCount});
    return 1;
  }
  uint32_t TextTrackingDelete(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override {
    trackingDeletes.push_back({x, y, width, height});
    return 1;
  }
  bool ChangeTextMode() override { return true; }
  bool ChangeTextColor(const ovn::gfx::GfxColor*) override { return true; }
  bool ChangeTextBackgroundColor(const ovn::gfx::GfxColor*) override { return true; }
  bool SolidFill(const base::Rect* rect, const ovn::gfx::GfxColor* color, uint8_t clip,
                 const ovn::gfx::DrawOperation* op) override {
    // The colour may be null, but the rectangle and the operation are read unchecked and must be
    // there.
    fills.push_back({*rect, color ? std::optional(*color) : std::nullopt, clip, *op});
    return true;
  }
  bool ScrToScrBlt(const base::Point& destination, const base::Point& source, uint32_t width, uint32_t height,
                   uint8_t rop, ovn::gfx::BlitNotification* notify, const ovn::gfx::DrawOperation* op) override {
    // The caller's notify gets whatever the test put in notification beforehand, which lets a test
    // choose what the handler sees after the blit. Both notify and op must be non-null.
    copies.push_back({destination, source, width, height, rop, *op});
    *notify = notification;
    return true;
  }
  bool BitBlt(const base::Rect* sourceRect, base::Rect* destRect, base::Point destination, uint8_t sourceFlags,
              GfxSurface* sourceSurface, ovn::gfx::BitmapDescription, const uint8_t*, uint32_t, uint8_t rop,
              ovn::gfx::BlitNotification* notify, const ovn::gfx::DrawOperation* op) override {
    // destRect is copied as it came in and not adjusted, so the caller finds its rectangle
    // unchanged. The bitmap description and bits are not recorded.
    blits.push_back({*sourceRect, *destRect, destination, sourceFlags, sourceSurface, rop, *op});
    *notify = notification;
    return true;
  }
  bool BitBltImage(const base::Point&, const base::Point&, uint32_t, uint32_t, ovn::gfx::IDecodeBuffer*,
                   const ovn::gfx::BlitImageParams*) override {
    // Succeeds without leaving a record, so a test cannot tell from this surface that an image was
    // blitted.
    return true;
  }
  void BeginDrawing() override { ++drawingStarts; }

 private:
  uint32_t id_;
  uint64_t lastPoint_ = 0;
};

// Keeps surfaces and their last points as the real display does, and can refuse to make one.
class RecordingDisplay : public ovn::gfx::GfxDisplay {
 public:
  RecordingDisplay() { Make(0); }

  bool refuseCreation = false;
  bool withoutCurrentSurface = false;  // as a display between a surface's deletion and the next change
  std::vector<uint32_t> created;

  // Throws std::out_of_range if a test has deleted surface 0.
  RecordingSurface& Primary() { return *surfaces_.at(0); }

  bool Initialize(std::shared_ptr<ovn::gfx::GfxRenderer>) override { return true; }
  bool Terminate() override { return true; }
  bool CmdCreateSurface(uint32_t id, uint32_t, uint32_t, uint64_t*) override {
    // Refused before anything is noted, so created lists just the ids that were really made.
    if (refuseCreation) return false;
    created.push_back(id);
    Make(id);
    return true;
  }
  // An unknown id erases nothing and gives false.
  bool CmdDeleteSurface(uint32_t id, uint64_t*) override { return surfaces_.erase(id) == 1; }
  bool CmdChangeSurface(uint32_t id, uint64_t* lastPoint) override {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end()) return false;
    // The leaving surface must store the caller's point before current_ moves on, or the point
    // would land on the new surface. Going from 0 to a fresh surface 5 with point P leaves P on 0
    // and hands back 0; returning to 0 hands back P. An unknown id has already failed above, with
    // nothing changed.
    current_->SetLastPoint(*lastPoint);
    current_ = it->second.get();
    *lastPoint = current_->LastPoint();
    return true;
  }
  int32_t Flush(uint8_t, const ovn::gfx::WindowRecord*, ovn::gfx::FrameStatistics*) override { return 0; }
  uint8_t* GetDecodeBuffer(uint32_t) override { return nullptr; }
  ovn::gfx::GfxRenderer* GetRenderer() override { return nullptr; }
  // The flag only hides the current surface; clearing it brings the same one back.
  ovn::gfx::GfxSurface* GetCurrentSurface() override { return withoutCurrentSurface ? nullptr : current_; }
  ovn::gfx::GfxSurface* GetSurface(uint16_t id) override {
    // Looked up with find, because operator[] would add an empty entry for an unknown id.
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : it->second.get();
  }

 private:
  void Make(uint32_t id) {
    surfaces_[id] = std::make_unique<RecordingSurface>(id);
    // Only a display with no current surface adopts the new one; otherwise a creation leaves the
    // current surface as it was until CmdChangeSurface.
    if (!current_) current_ = surfaces_[id].get();
  }
  std::map<uint32_t, std::unique_ptr<RecordingSurface>> surfaces_;
  // Points into surfaces_ without owning; adding other surfaces does not move the object, as each
  // sits in its own heap block.
  ovn::gfx::GfxSurface* current_ = nullptr;
};

}  // namespace protocol_test
