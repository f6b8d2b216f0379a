/*
 * Draws into a system-memory canvas of 32-bit pixels and hands the changed parts on for showing.
 * Public drawing calls take the canvas lock, resolve stored colours through the shared palette,
 * cut their target to the canvas and usually the clip region, write pixels, then tell the canvas
 * which area they touched. Blits wrap their pixels in a Source and pass through BlitFrom and
 * Combine, where the raster operation or alpha blend runs row by row. Brush, clip, text and fill
 * settings persist between calls until BeginDrawing resets them. PresentTo lays the text layer
 * over the pixels, passes on the damage and clears it.
 */
#include "software_surface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "bitmap_source.h"
#include "decoders/yuv_converter.h"
#include "raster_ops.h"
#include "readback_bitmap.h"
#include "surface_budget.h"
#include "video_picture.h"

namespace gfxrender {

using ovn::gfx::GfxColor;

// Takes 64-bit values so that callers can add 32-bit coordinates without overflow, then clamps
// each edge to the 32-bit range. A negative width or height counts as zero and gives an empty
// rectangle. For example, left 2147483000 with width 1000 would end at 2147484000, and the right
// edge is cut to 2147483647.
base::Rect RectFromOriginSize(int64_t left, int64_t top, int64_t width, int64_t height) {
  static constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  static constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  const auto cut = [](int64_t v) { return int32_t(std::clamp(v, kMin, kMax)); };
  return {cut(left), cut(top), cut(left + std::max<int64_t>(width, 0)), cut(top + std::max<int64_t>(height, 0))};
}

// Where a blit gets its pixels. The subclasses cut their bounds to the pixels that exist, and
// BlitFrom moves those bounds by the offset and intersects them with the target, so Read is asked
// just for coordinates inside the bounds. A new subclass has to keep that cut, as no row reader
// checks again.
class SoftwareSurface::Source {
 public:
  Source(base::Rect bounds, int32_t offsetX, int32_t offsetY) : bounds(bounds), offsetX(offsetX), offsetY(offsetY) {}
  virtual ~Source() = default;
  // Surface pixels, except that a source with alpha keeps it in the top byte. The rows of one canvas may overlap
  // out: a copy within a row reads what was there before.
  virtual void Read(int32_t x, int32_t y, int32_t count, uint32_t* out) const = 0;
  // The surface pixels of a row where they are kept, for a raster operation to read without a copy; null when the
  // source keeps them in another form.
  virtual const uint32_t* InPlace(int32_t, int32_t) const { return nullptr; }
  // When true, Combine strips the top byte after a straight copy, because canvas pixels carry no
  // alpha there.
  virtual bool KeepsAlpha() const { return false; }

  base::Rect bounds;  // where source pixels exist, in source coordinates
  int32_t offsetX;    // destination = source + offset
  int32_t offsetY;
};

namespace {

// The source pixels copied out first, so that a copy within one surface reads what was there before.
class SnapshotSource final : public SoftwareSurface::Source {
 public:
  // Takes the canvas lock for the copy and lets it go when the constructor ends. It therefore has
  // to be built before BlitFrom locks the destination: source and destination may be the same
  // canvas, and with two canvases the two locks are not held together.
  SnapshotSource(Canvas& canvas, const base::Rect& wanted, int32_t offsetX, int32_t offsetY)
      : Source(base::Intersect(wanted, canvas.Bounds()), offsetX, offsetY) {
    const std::lock_guard hold(canvas.lock);
    width_ = int32_t(bounds.Width());
    pixels_.resize(size_t(width_) * size_t(bounds.Height()));
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
      std::memcpy(&pixels_[size_t(y - bounds.top) * width_], canvas.Row(y) + bounds.left, size_t(width_) * 4);
    }
  }
  void Read(int32_t x, int32_t y, int32_t count, uint32_t* out) const override {
    std::memcpy(out, InPlace(x, y), size_t(count) * 4);
  }
  const uint32_t* InPlace(int32_t x, int32_t y) const override {
    return &pixels_[size_t(y - bounds.top) * width_ + (x - bounds.left)];
  }

 private:
  int32_t width_ = 0;
  std::vector<uint32_t> pixels_;
};

// The canvas's own rows, read in place: for a copy within one canvas whose rows are taken in an order that reads
// every source row before it is written.
class CanvasRows final : public SoftwareSurface::Source {
 public:
  CanvasRows(const Canvas& canvas, const base::Rect& wanted, int32_t offsetX, int32_t offsetY)
      : Source(base::Intersect(wanted, canvas.Bounds()), offsetX, offsetY), canvas_(canvas) {}
  void Read(int32_t x, int32_t y, int32_t count, uint32_t* out) const override {
    std::memmove(out, InPlace(x, y), size_t(count) * 4);
  }
  const uint32_t* InPlace(int32_t x, int32_t y) const override { return canvas_.Row(y) + x; }

 private:
  const Canvas& canvas_;
};

// Decodes rows from the caller's bitmap when they are asked for. It leaves InPlace at null, so a
// raster operation gets its pixels through the scratch row of SourceRow. It keeps a reference, so
// the bitmap must outlive the blit.
class BitmapRows final : public SoftwareSurface::Source {
 public:
  BitmapRows(const BitmapSource& bitmap, const base::Rect& wanted, int32_t offsetX, int32_t offsetY)
      : Source(base::Intersect(wanted, {0, 0, int32_t(bitmap.Width()), int32_t(bitmap.Height())}), offsetX, offsetY),
        bitmap_(bitmap) {}
  void Read(int32_t x, int32_t y, int32_t count, uint32_t* out) const override {
    bitmap_.ReadRow(uint32_t(y), uint32_t(x), uint32_t(count), out);
  }
  bool KeepsAlpha() const override { return bitmap_.HasAlpha(); }

 private:
  const BitmapSource& bitmap_;
};

// Blends by the source's own alpha, with colour channels that are not premultiplied, and adds 127
// before dividing so that the result rounds to nearest. Source 0x80FF0000 over 0x000000FF has
// alpha 128: red is (255*128 + 127) / 255 = 128, blue is (255*127 + 127) / 255 = 127, giving
// 0x0080007F. The top byte of the result is zero.
uint32_t BlendOver(uint32_t source, uint32_t destination) {
  const uint32_t alpha = source >> 24;
  uint32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t s = (source >> shift) & 0xFF;
    const uint32_t d = (destination >> shift) & 0xFF;
    result |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
  }
  return result;
}

}  // namespace

// The bytes are reserved against the budget before anything is allocated. On success the
// destructor gives them back; if an allocation throws, no surface exists to do so, and the handler
// returns them here. Null means either that the budget refused or that memory ran out.
SoftwareSurface* SoftwareSurface::Create(std::shared_ptr<Palette> palette, uint32_t id, uint32_t width,
                                         uint32_t height) {
  if (!ReserveSurfaceBytes(width, height)) return nullptr;
  try {
    auto canvas = std::make_shared<Canvas>(width, height);
    return new SoftwareSurface(std::move(palette), id, std::move(canvas));
  } catch (const std::bad_alloc&) {
    ReturnSurfaceBytes(width, height);
    return nullptr;
  }
}

SoftwareSurface::SoftwareSurface(std::shared_ptr<Palette> palette, uint32_t id, std::shared_ptr<Canvas> canvas)
    : palette_(std::move(palette)), id_(id), canvas_(std::move(canvas)) {}

SoftwareSurface::~SoftwareSurface() {
  // Pairs with the reservation in Create, so it has to use the same width and height; the canvas
  // size must not change during the surface's life.
  ReturnSurfaceBytes(canvas_->width, canvas_->height);
}

bool SoftwareSurface::Initialize(uint32_t id, uint32_t width, uint32_t height, uint32_t) {
  // The size is fixed when the surface is made.
  id_ = id;
  // Takes the new id in either case, but reports failure when the caller expects another size than
  // the one the canvas was made with.
  return width == canvas_->width && height == canvas_->height;
}

// The palette object is shared, so the change reaches every surface that was given the same one.
// Pixels already on the canvas hold resolved colours and stay as they are; stored brush, text and
// fill colours are resolved again at the next draw.
bool SoftwareSurface::ChangePalette(uint8_t firstEntry, const GfxColor* entries, uint16_t count) {
  if (!entries) return false;
  palette_->Change(firstEntry, entries, count);
  return true;
}

bool SoftwareSurface::RealizePalette() {
  palette_->Realize();
  return true;
}

bool SoftwareSurface::NullClipRegion(const void*) {
  const std::lock_guard hold(canvas_->lock);
  state_.clip.reset();
  return true;
}

// A clip without a value means no clipping, as NullClipRegion leaves it. An empty rectangle given
// here is still a clip, and clipped drawing then changes nothing.
bool SoftwareSurface::SimpleClipRegion(base::Rect rect) {
  const std::lock_guard hold(canvas_->lock);
  state_.clip.emplace(rect);
  return true;
}

bool SoftwareSurface::ComplexClipRegion(uint32_t count, const base::Rect* rects) {
  if (count == 0 || !rects) return false;
  Region region;
  for (uint32_t i = 1; i < count; ++i) region.Add(rects[i]);
  const std::lock_guard hold(canvas_->lock);
  state_.clip = std::move(region);
  return true;
}

bool SoftwareSurface::NewSolidBrush(uint32_t color) {
  const std::lock_guard hold(canvas_->lock);
  // The colour is kept unresolved, so a palette change between this call and the draw still
  // counts. The pattern has to be dropped as well, since BrushRow and Combine prefer a pattern
  // whenever one is set.
  state_.brush = GfxColor::FromPacked(color);
  state_.pattern.reset();
  return true;
}

// Validates the description first, then copies bits and colour table, so the caller may free both
// after the call. A rejected pattern leaves the current brush in place. The brush is built in full
// before the lock is taken, and drawing never sees it half made.
bool SoftwareSurface::NewPatternBrush(const ovn::gfx::BitmapDescription* pattern, const uint8_t* bits, uint32_t originX,
                                      uint32_t originY) {
  if (!pattern || !bits) return false;
  const BitmapSource check(*pattern, bits, pattern->stride, *palette_);
  if (!check.Valid()) return false;
  auto brush = std::make_shared<PatternBrush>();
  brush->description = *pattern;
  brush->bits.assign(bits, bits + size_t{pattern->stride} * pattern->height);
  // The copied description still points at the caller's colour table, so the pointer is turned to
  // the brush's own copy. The caller's table must hold kPaletteEntries entries, as that many are
  // read.
  if (pattern->colorTable) {
    brush->colorTable.assign(pattern->colorTable, pattern->colorTable + ovn::gfx::kPaletteEntries);
    brush->description.colorTable = brush->colorTable.data();
  }
  brush->originX = int32_t(originX);
  brush->originY = int32_t(originY);
  const std::lock_guard hold(canvas_->lock);
  state_.pattern = std::move(brush);
  return true;
}

// Fills one row with brush pixels for canvas position (x, y). The caller holds the canvas lock,
// because the brush state is read here.
void SoftwareSurface::BrushRow(int32_t x, int32_t y, int32_t count, uint32_t* out) const {
  if (!state_.pattern) {
    std::fill(out, out + count, palette_->Resolve(state_.brush));
    return;
  }
  // Palette indices of the pattern are looked up now, when it is drawn.
  const PatternBrush& p = *state_.pattern;
  const BitmapSource pattern(p.description, p.bits.data(), p.description.stride, *palette_);
  const int64_t width = p.description.width;
  const int64_t height = p.description.height;
  // The remainder of a negative number is negative in C++, so n is added and the remainder taken
  // again. With an 8-pixel pattern, a position 3 left of the origin gives -3, then 5, and so reads
  // column 5.
  const auto wrap = [](int64_t v, int64_t n) { return uint32_t(((v % n) + n) % n); };
  const uint32_t row = wrap(int64_t{y} - p.originY, height);
  for (int32_t i = 0; i < count; ++i) {
    pattern.ReadRow(row, wrap(int64_t{x} + i - p.originX, width), 1, out + i);
    // Drops whatever the bitmap had in the top byte, so that raster operations work on colour bits
    // alone.
    out[i] &= 0x00FFFFFF;
  }
}

// Flips the mode instead of setting it, so the result depends on how often it was called since
// BeginDrawing last reset the state.
bool SoftwareSurface::ChangeTextMode() {
  const std::lock_guard hold(canvas_->lock);
  state_.opaqueText = !state_.opaqueText;
  return true;
}

bool SoftwareSurface::ChangeTextColor(const GfxColor* color) {
  if (!color) return false;
  const std::lock_guard hold(canvas_->lock);
  state_.text = *color;
  return true;
}

bool SoftwareSurface::ChangeTextBackgroundColor(const GfxColor* color) {
  if (!color) return false;
  const std::lock_guard hold(canvas_->lock);
  state_.textBackground = *color;
  return true;
}

// Draws a run of one-bit glyphs in the current text colour. Everything, background included, stays
// within the text's bounds, the canvas and the clip region. In opaque mode the whole of that area
// is filled before the first glyph, so that a later glyph's background cannot wipe out an earlier
// one.
bool SoftwareSurface::TextOut(const ovn::gfx::GfxText* text) {
  if (!text || (text->count && !text->glyphs)) return false;
  const std::lock_guard hold(canvas_->lock);
  const Region area = DrawableArea(text->bounds, true);
  const std::vector<base::Rect> boxes = area.Rects();
  if (state_.opaqueText) {
    const uint32_t background = palette_->Resolve(state_.textBackground);
    for (const base::Rect& box : boxes) {
      // pixman_fill counts its stride in 32-bit words, hence the canvas width and not its stride
      // in bytes.
      pixman_fill(canvas_->Data(), int(canvas_->width), 32, box.left, box.top, int(box.Width()), int(box.Height()),
                  background);
    }
  }
  const uint32_t color = palette_->Resolve(state_.text);
  int64_t penX = text->originX;
  int64_t penY = text->originY;
  for (uint32_t i = 0; i < text->count; ++i) {
    const ovn::gfx::GfxGlyph& glyph = text->glyphs[i];
    // Glyph rows are padded to whole bytes: a glyph 10 pixels wide takes (10 + 7) / 8 = 2 bytes a
    // row. The 64-bit type keeps the product with the height from wrapping in the length check
    // below.
    const uint64_t rowBytes = (uint64_t{glyph.width} + 7) / 8;
    // A glyph with too few bytes draws nothing; the pen still moves.
    if (glyph.bits && rowBytes * glyph.height <= glyph.bitsLength) {
      // The uncut position is kept beside the cell. Bit lookups count from it, so a glyph that
      // begins left of or above the visible box still shows its right columns and rows.
      const int64_t left = penX + glyph.dx1;
      const int64_t top = penY + glyph.dy1;
      const base::Rect cell = RectFromOriginSize(left, top, glyph.width, glyph.height);
      for (const base::Rect& box : boxes) {
        const base::Rect part = base::Intersect(cell, box);
        for (int32_t y = part.top; y < part.bottom; ++y) {
          const uint8_t* row = glyph.bits + size_t(y - top) * rowBytes;
          uint32_t* out = canvas_->Row(y);
          for (int32_t x = part.left; x < part.right; ++x) {
            const uint64_t bit = uint64_t(x - left);
            // The leftmost pixel is the highest bit of a byte. Column 9 is found in byte 1 under
            // the mask 0x80 >> 1 = 0x40.
            if (row[bit / 8] & (0x80 >> (bit % 8))) out[x] = color;
          }
        }
      }
    }
    penX += glyph.dx2;
    penY += glyph.dy2;
  }
  canvas_->Touched(area);
  return true;
}

// Walks the line with Bresenham's integer error term and leaves out the end point, so that joined
// lines do not draw their common pixel twice. From (0,0) to (3,1) the error starts at 3 - 1 = 2
// and the plotted pixels are (0,0), (1,0) and (2,1). A line of zero length draws nothing. The
// caller holds the lock and passes an area already cut to the canvas.
void SoftwareSurface::DrawLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t color, const Region& area) {
  const base::Rect bounds = canvas_->Bounds();
  // A line far longer than any surface is first cut to the surface's neighbourhood, so that only its visible part
  // is walked.
  constexpr int64_t kWalkLimit = int64_t{1} << 20;
  bool drawEnd = false;
  if (std::max(std::abs(x1 - x0), std::abs(y1 - y0)) > kWalkLimit) {
    // Liang-Barsky clipping: t0 and t1 bound the visible share of the line, and each cut narrows
    // them by one side. A line at y 10 from x -2000000 to 2000000 on a canvas 1000 wide is cut to
    // x -2 through 1002, about a thousand steps where there would have been four million.
    double t0 = 0, t1 = 1;
    const double dx = double(x1 - x0), dy = double(y1 - y0);
    const auto cut = [&](double p, double q) {
      // A line parallel to this side never crosses it, so it is either wholly inside the side or
      // wholly outside, and the division by zero is avoided.
      if (p == 0) return q >= 0;
      const double r = q / p;
      if (p < 0)
        t0 = std::max(t0, r);
      else
        t1 = std::min(t1, r);
      return t0 <= t1;
    };
    // The two-pixel margin keeps the rounded cut points outside the canvas, so the cut ends
    // themselves are not seen.
    const double lo = -2, hiX = double(bounds.right) + 2, hiY = double(bounds.bottom) + 2;
    if (!cut(-dx, double(x0) - lo) || !cut(dx, hiX - double(x0)) || !cut(-dy, double(y0) - lo) ||
        !cut(dy, hiY - double(y0))) {
      return;
    }
    // When the far end was cut off, the new end is a point within the real line and not its
    // excluded last pixel, so it has to be drawn.
    drawEnd = t1 < 1;
    const int64_t cx0 = int64_t(std::llround(double(x0) + t0 * dx)), cy0 = int64_t(std::llround(double(y0) + t0 * dy));
    const int64_t cx1 = int64_t(std::llround(double(x0) + t1 * dx)), cy1 = int64_t(std::llround(double(y0) + t1 * dy));
    x0 = cx0, y0 = cy0, x1 = cx1, y1 = cy1;
  }
  const int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t err = dx - dy;
  int64_t x = x0, y = y0;
  const auto plot = [&](int64_t px, int64_t py) {
    if (px < bounds.left || py < bounds.top || px >= bounds.right || py >= bounds.bottom) return;
    if (!pixman_region32_contains_point(area.Raw(), int(px), int(py), nullptr)) return;
    canvas_->Row(int32_t(py))[px] = color;
  };
  while (x != x1 || y != y1) {
    plot(x, y);
    const int64_t e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
  if (drawEnd) plot(x, y);
}

// Draws separate segments, or subpaths whose points are relative steps along the axes from one
// start position. Missing arrays are refused before the state changes. The whole drawable area is
// reported as touched, not just the pixels of the lines.
bool SoftwareSurface::DrawPath(const ovn::gfx::GfxPath* path) {
  if (!path) return false;
  const uint8_t kind = path->flags & ovn::gfx::GfxPath::kKindMask;
  if (path->count && ((kind == ovn::gfx::GfxPath::kSegments && !path->segments) ||
                      (kind == ovn::gfx::GfxPath::kSubpaths && !path->subpaths))) {
    return false;
  }
  const std::lock_guard hold(canvas_->lock);
  // The colour stays in the state: a later path without one is drawn in the last colour given.
  if (path->flags & ovn::gfx::GfxPath::kHasColor) state_.path = path->color;
  const uint32_t color = palette_->Resolve(state_.path);
  const Region area = DrawableArea(canvas_->Bounds(), true);
  if (kind == ovn::gfx::GfxPath::kSegments) {
    for (uint32_t i = 0; i < path->count; ++i) {
      const ovn::gfx::GfxPathSegment& s = path->segments[i];
      DrawLine(s.x0, s.y0, s.x1, s.y1, color, area);
    }
  } else if (kind == ovn::gfx::GfxPath::kSubpaths) {
    // Right, down, left, up.
    constexpr int64_t kStepX[4] = {1, 0, -1, 0};
    constexpr int64_t kStepY[4] = {0, 1, 0, -1};
    int64_t x = path->startX, y = path->startY;
    for (uint32_t i = 0; i < path->count; ++i) {
      const ovn::gfx::GfxSubpath& subpath = path->subpaths[i];
      // A subpath with the low type bit set moves the position without drawing, so its points must
      // still be walked for the next subpath to start in the right place.
      const bool draws = !(subpath.type & 1);
      for (uint32_t k = 0; k < subpath.pointCount && subpath.points; ++k) {
        const ovn::gfx::GfxPathPoint& point = subpath.points[k];
        // The top two bits of the code choose the direction and the low six hold a short distance;
        // zero there means that the distance is in value. Code 0x45 goes down 5 pixels, while code
        // 0xC0 with value 100 goes up 100.
        const int64_t distance = (point.code & 0x3F) ? (point.code & 0x3F) : point.value;
        const int64_t nx = x + kStepX[point.code >> 6] * distance, ny = y + kStepY[point.code >> 6] * distance;
        if (draws) DrawLine(x, y, nx, ny, color, area);
        x = nx;
        y = ny;
      }
    }
  }
  canvas_->Touched(area);
  return true;
}

namespace {

struct Channels {
  int64_t r, g, b;
};

// Keeps the part of each vertex channel above its low eight bits, so 0xFF00 becomes 255. The
// channels are signed 64-bit so that differences between two colours may be negative.
Channels ColorOf(const ovn::gfx::GfxVertex& v) {
  return {v.red >> 8, v.green >> 8, v.blue >> 8};
}

uint32_t Pack(int64_t r, int64_t g, int64_t b) {
  const auto cut = [](int64_t c) { return uint32_t(std::clamp<int64_t>(c, 0, 255)); };
  return cut(r) << 16 | cut(g) << 8 | cut(b);
}

}  // namespace

// Interpolates along one axis and keeps the colour constant along the other. The rectangle
// excludes its right and bottom edges. The caller holds the lock and marks the damage.
void SoftwareSurface::FillGradientRect(bool vertical, const ovn::gfx::GfxVertex& a, const ovn::gfx::GfxVertex& b,
                                       const Region& area) {
  // The colour runs from the vertex at the left (top) to the one at the right (bottom).
  const ovn::gfx::GfxVertex& first = (vertical ? a.y <= b.y : a.x <= b.x) ? a : b;
  // Compares addresses, not contents, so the two vertices stay distinct even when they hold equal
  // values.
  const ovn::gfx::GfxVertex& last = &first == &a ? b : a;
  const base::Rect rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  const int64_t from = vertical ? rect.top : rect.left;
  const int64_t span = vertical ? rect.Height() : rect.Width();
  // Vertices that share the coordinate of the gradient's axis enclose no pixels, and the span is a
  // divisor below.
  if (span <= 0) return;
  const Channels c0 = ColorOf(first), c1 = ColorOf(last);
  Region region(rect);
  region.Intersect(area);
  for (const base::Rect& box : region.Rects()) {
    for (int32_t y = box.top; y < box.bottom; ++y) {
      uint32_t* row = canvas_->Row(y);
      for (int32_t x = box.left; x < box.right; ++x) {
        // Runs from 0 to span - 1, so the last vertex's colour is approached but not reached. From
        // 0 to 255 over 4 pixels the values are 0, 63, 127 and 191.
        const int64_t at = (vertical ? y : x) - from;
        row[x] =
            Pack(c0.r + (c1.r - c0.r) * at / span, c0.g + (c1.g - c0.g) * at / span, c0.b + (c1.b - c0.b) * at / span);
      }
    }
  }
}

// Tests each pixel centre against the three edges and uses the same three values as colour
// weights. For (0,0), (4,0), (0,4) the doubled area is 64, and pixel (0,0), with its centre at
// (1,1) in doubled units, gets the weights 48, 8 and 8. Their sum is 64 again, so the colour is a
// true weighted average.
void SoftwareSurface::FillGradientTriangle(const ovn::gfx::GfxVertex& a, const ovn::gfx::GfxVertex& b,
                                           const ovn::gfx::GfxVertex& c, const Region& area) {
  using Wide = __int128;
  // Edge functions at pixel centres, in coordinates doubled so that the centres are whole.
  const auto edge = [](const ovn::gfx::GfxVertex& p, const ovn::gfx::GfxVertex& q, int64_t x2, int64_t y2) {
    // Differences of 32-bit coordinates, once doubled, can need 34 bits, and the product of two no
    // longer fits 64. That is why the arithmetic is done in 128 bits.
    return Wide(2 * int64_t{q.x} - 2 * int64_t{p.x}) * (y2 - 2 * int64_t{p.y}) -
           Wide(2 * int64_t{q.y} - 2 * int64_t{p.y}) * (x2 - 2 * int64_t{p.x});
  };
  const ovn::gfx::GfxVertex* v[3] = {&a, &b, &c};
  Wide doubledArea = edge(a, b, 2 * int64_t{c.x}, 2 * int64_t{c.y});
  if (doubledArea == 0) return;
  // Both windings are accepted: swapping two vertices makes the area positive, so that inside
  // means positive weights. Ownership and colours are read through v after the swap, and must be,
  // to stay matched with their weights.
  if (doubledArea < 0) {
    std::swap(v[1], v[2]);
    doubledArea = -doubledArea;
  }
  // Pixels on an edge belong to the triangle whose edge is a top or left one, so that neighbours leave no crack.
  const auto ownsEdge = [](const ovn::gfx::GfxVertex& p, const ovn::gfx::GfxVertex& q) {
    return (p.y == q.y && q.x < p.x) || q.y < p.y;
  };
  const bool owns[3] = {ownsEdge(*v[1], *v[2]), ownsEdge(*v[2], *v[0]), ownsEdge(*v[0], *v[1])};
  const Channels col[3] = {ColorOf(*v[0]), ColorOf(*v[1]), ColorOf(*v[2])};
  const base::Rect bounds{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                          std::max({a.y, b.y, c.y})};
  Region region(RectFromOriginSize(bounds.left, bounds.top, bounds.Width() + 1, bounds.Height() + 1));
  region.Intersect(area);
  for (const base::Rect& box : region.Rects()) {
    for (int32_t y = box.top; y < box.bottom; ++y) {
      uint32_t* row = canvas_->Row(y);
      for (int32_t x = box.left; x < box.right; ++x) {
        const int64_t px = 2 * int64_t{x} + 1, py = 2 * int64_t{y} + 1;
        // Each weight comes from the edge opposite its vertex: w[0] belongs to v[0] and is
        // measured from the edge v[1] to v[2].
        const Wide w[3] = {edge(*v[1], *v[2], px, py), edge(*v[2], *v[0], px, py), edge(*v[0], *v[1], px, py)};
        bool inside = true;
        for (int i = 0; i < 3; ++i) inside = inside && (w[i] > 0 || (w[i] == 0 && owns[i]));
        if (!inside) continue;
        const auto mix = [&](int64_t Channels::*channel) {
          const Wide sum = w[0] * (col[0].*channel) + w[1] * (col[1].*channel) + w[2] * (col[2].*channel);
          return int64_t(sum / doubledArea);
        };
        row[x] = Pack(mix(&Channels::r), mix(&Channels::g), mix(&Channels::b));
      }
    }
  }
}

// The mesh lists vertex indices, two for a rectangle and three for a triangle. An element that
// names a vertex out of range is skipped and the others are still drawn, so the call succeeds.
bool SoftwareSurface::GradientFill(uint8_t mode, uint32_t vertexCount, const ovn::gfx::GfxVertex* vertices,
                                   uint32_t meshCount, const uint32_t* mesh) {
  if (mode > ovn::gfx::kGradientTriangles || (meshCount && (!mesh || !vertices))) return false;
  const uint32_t perElement = mode == ovn::gfx::kGradientTriangles ? 3 : 2;
  const std::lock_guard hold(canvas_->lock);
  const Region area = DrawableArea(canvas_->Bounds(), true);
  for (uint32_t e = 0; e < meshCount; ++e) {
    // Widened before the multiplication so that a large mesh does not wrap a 32-bit index.
    const uint32_t* element = mesh + size_t{e} * perElement;
    bool present = true;
    for (uint32_t k = 0; k < perElement; ++k) present = present && element[k] < vertexCount;
    if (!present) continue;
    if (perElement == 2) {
      FillGradientRect(mode == ovn::gfx::kGradientVertical, vertices[element[0]], vertices[element[1]], area);
    } else {
      FillGradientTriangle(vertices[element[0]], vertices[element[1]], vertices[element[2]], area);
    }
  }
  canvas_->Touched(area);
  return true;
}

// Writes into the text layer, which is kept apart from the pixels so that text can be removed
// without repainting what lies beneath. New text replaces the layer's old content in its rectangle
// and is not blended with it. Returns 1 on success and 0 for a bitmap that is invalid or larger
// than its bytes.
uint32_t SoftwareSurface::TextTrackingDraw(uint32_t x, uint32_t y, ovn::gfx::BitmapDescription bitmap,
                                           const uint8_t* bits, uint32_t byteCount) {
  const BitmapSource source(bitmap, bits, bitmap.stride, *palette_);
  // The bitmap must lie in the bytes given.
  if (!source.Valid() || uint64_t{bitmap.stride} * bitmap.height > byteCount) return 0;
  const std::lock_guard hold(canvas_->lock);
  // The unsigned position is read as signed, so text may begin left of or above the canvas; the
  // row and column offsets below then skip the hidden part.
  const base::Rect placed =
      base::Intersect(RectFromOriginSize(int32_t(x), int32_t(y), bitmap.width, bitmap.height), canvas_->Bounds());
  // The layer is made at the first text, so surfaces without any pay nothing for it. From then on
  // PresentTo composes through it, even when all its text has been deleted.
  if (canvas_->textLayer.empty()) canvas_->textLayer.assign(size_t{canvas_->width} * canvas_->height, 0);
  std::vector<uint32_t> row(size_t(placed.Width()));
  for (int32_t py = placed.top; py < placed.bottom; ++py) {
    source.ReadRow(uint32_t(py - int32_t(y)), uint32_t(placed.left - int32_t(x)), uint32_t(row.size()), row.data());
    uint32_t* layer = &canvas_->textLayer[size_t(py) * canvas_->width + placed.left];
    for (size_t i = 0; i < row.size(); ++i) {
      // A bitmap without alpha is fully opaque. Zero coverage is stored as a plain zero whatever
      // its colour, the same value that TextTrackingDelete writes.
      const uint32_t coverage = source.HasAlpha() ? row[i] >> 24 : 0xFF;
      layer[i] = coverage ? (coverage << 24 | (row[i] & 0x00FFFFFF)) : 0;
    }
  }
  canvas_->Touched(Region(placed));
  return 1;
}

// Clears the layer within the rectangle and marks the area, so that the next present shows the
// pixels beneath. Without a layer there is nothing to clear, and the call still succeeds.
uint32_t SoftwareSurface::TextTrackingDelete(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  const std::lock_guard hold(canvas_->lock);
  const base::Rect removed =
      base::Intersect(RectFromOriginSize(int32_t(x), int32_t(y), width, height), canvas_->Bounds());
  if (!canvas_->textLayer.empty()) {
    for (int32_t py = removed.top; py < removed.bottom; ++py) {
      uint32_t* layer = &canvas_->textLayer[size_t(py) * canvas_->width];
      std::fill(layer + removed.left, layer + removed.right, 0);
    }
  }
  canvas_->Touched(Region(removed));
  return 1;
}

// Puts clip, brushes, colours and text mode back to their defaults. The pixels, the text layer and
// the pending damage stay.
void SoftwareSurface::BeginDrawing() {
  const std::lock_guard hold(canvas_->lock);
  state_ = DrawState{};
}

// Row writers depend on this cut to the canvas, as they index pixels without checking bounds. The
// clip region is read here, so the caller must hold the canvas lock.
Region SoftwareSurface::DrawableArea(const base::Rect& area, bool clip) const {
  Region region(base::Intersect(area, canvas_->Bounds()));
  if (clip && state_.clip) region.Intersect(*state_.clip);
  return region;
}

bool SoftwareSurface::SolidFill(const base::Rect* rect, const GfxColor* color, uint8_t clip,
                                const ovn::gfx::DrawOperation*) {
  if (!rect) return false;
  const std::lock_guard hold(canvas_->lock);
  // A null colour reuses the one from the last fill that gave one.
  if (color) state_.fill = *color;
  const uint32_t rgb = palette_->Resolve(state_.fill);
  const auto fill = [&](const base::Rect& box) {
    pixman_fill(canvas_->Data(), int(canvas_->width), 32, box.left, box.top, int(box.Width()), int(box.Height()), rgb);
  };
  // Without a clip region the area is one rectangle: no region is made for it, as small fills come by the thousand.
  if (!clip || !state_.clip) {
    const base::Rect box = base::Intersect(*rect, canvas_->Bounds());
    if (!box.IsEmpty()) fill(box);
    canvas_->Touched(box);
    return true;
  }
  const Region region = DrawableArea(*rect, true);
  region.ForEachRect(fill);
  canvas_->Touched(region);
  return true;
}

// Returns the source row that belongs to a destination row, in place where possible and otherwise
// copied into sourceRow_. The scratch row is shared by all calls, so a result is good only until
// the next call and only under the canvas lock.
const uint32_t* SoftwareSurface::SourceRow(const Source& source, int32_t x, int32_t y, int32_t count,
                                           const uint32_t* destination) {
  const int32_t sourceX = x - source.offsetX;
  const int32_t sourceY = y - source.offsetY;
  const uint32_t* inPlace = source.InPlace(sourceX, sourceY);
  // A row of the same canvas that the destination overlaps is copied first: the raster operations read and write
  // as if the two never met.
  const auto at = [](const uint32_t* p) { return reinterpret_cast<uintptr_t>(p); };
  // Two ranges overlap when each starts before the other ends. The addresses are compared as
  // integers because the rows may belong to different arrays, between which pointer order is not
  // defined.
  const bool overlaps = inPlace && at(inPlace) < at(destination + count) && at(destination) < at(inPlace + count);
  if (inPlace && !overlaps) return inPlace;
  sourceRow_.resize(size_t(count));
  source.Read(sourceX, sourceY, count, sourceRow_.data());
  return sourceRow_.data();
}

// Applies a raster operation, a blend or a plain copy to a region that must already lie within
// both canvas and source. The caller holds the lock. A null source is allowed only for operations
// that use none, and never together with blendAlpha. With bottomUp the rows of each box are taken
// from its last to its first, for copies that move down within one canvas.
void SoftwareSurface::Combine(const Region& region, uint8_t rop, const Source* source, bool blendAlpha, bool bottomUp) {
  const RopRow combine = kRopRows[rop];
  // A raster operation reads the brush unless it is the same whatever the brush bit is.
  const bool usesBrush = ((rop >> 4) ^ rop) & 0x0F;
  const bool patterned = usesBrush && state_.pattern;
  BrushPixels brush{nullptr, usesBrush && !patterned ? palette_->Resolve(state_.brush) : 0};
  // A plain copy goes straight from the source into the destination rows, without a row between.
  const bool straightCopy = source && !blendAlpha && rop == ovn::gfx::kRopSourceCopy;
  region.ForEachRect([&](const base::Rect& box) {
    const int32_t width = int32_t(box.Width());
    if (patterned) brushRow_.resize(size_t(width));
    for (int32_t step = 0; step < box.Height(); ++step) {
      const int32_t y = bottomUp ? box.bottom - 1 - step : box.top + step;
      uint32_t* destination = canvas_->Row(y) + box.left;
      if (straightCopy) {
        source->Read(box.left - source->offsetX, y - source->offsetY, width, destination);
        if (source->KeepsAlpha())
          for (int32_t i = 0; i < width; ++i) destination[i] &= kPixelColourBits;
        continue;
      }
      const uint32_t* pixels = source ? SourceRow(*source, box.left, y, width, destination) : nullptr;
      if (blendAlpha) {
        for (int32_t i = 0; i < width; ++i) destination[i] = BlendOver(pixels[i], destination[i]);
        continue;
      }
      if (patterned) {
        BrushRow(box.left, y, width, brushRow_.data());
        brush.row = brushRow_.data();
      }
      combine(destination, pixels, brush, width);
    }
  });
  canvas_->Touched(region);
}

// Cuts the target to the canvas, optionally the clip region, and the source's bounds moved into
// destination coordinates, so that no pixel is read or written outside. It takes the lock itself
// and must be called without it. An empty result draws nothing and still counts as success.
bool SoftwareSurface::BlitFrom(const Source& source, const base::Rect& destArea, uint8_t rop, bool clip,
                               bool blendAlpha) {
  Region sourceArea(source.bounds);
  sourceArea.Translate(source.offsetX, source.offsetY);
  const std::lock_guard hold(canvas_->lock);
  Region region = DrawableArea(destArea, clip);
  region.Intersect(sourceArea);
  Combine(region, rop, &source, blendAlpha);
  return true;
}

// Copies within this surface. For a scroll down by 10 rows, row 20 is written from row 10; going
// from the bottom up, row 10 has not yet been overwritten at that point. For moves up the order is
// from the top, and overlap within one row is left to memmove or to SourceRow's copy.
bool SoftwareSurface::ScrToScrBlt(const base::Point& destination, const base::Point& source, uint32_t width,
                                  uint32_t height, uint8_t rop, ovn::gfx::BlitNotification* notification,
                                  const ovn::gfx::DrawOperation*) {
  if (notification) notification->notify = 0;
  const base::Rect wanted = RectFromOriginSize(source.x, source.y, width, height);
  const base::Rect destArea = RectFromOriginSize(destination.x, destination.y, width, height);
  {
    // One rectangle, the usual scroll, is copied in place: the rows are taken in the order that reads every source
    // row before it is overwritten.
    const std::lock_guard hold(canvas_->lock);
    const CanvasRows rows(*canvas_, wanted, destination.x - source.x, destination.y - source.y);
    Region sourceArea(rows.bounds);
    sourceArea.Translate(rows.offsetX, rows.offsetY);
    Region region = DrawableArea(destArea, true);
    region.Intersect(sourceArea);
    // The row order protects the source only inside a single box. With a clip region of several
    // boxes, the first could overwrite pixels that the second has yet to read.
    if (region.RectCount() <= 1) {
      Combine(region, rop, &rows, false, rows.offsetY > 0);
      return true;
    }
  }
  // Several rectangles may each overwrite another's source: they read a copy.
  const SnapshotSource pixels(*canvas_, wanted, destination.x - source.x, destination.y - source.y);
  return BlitFrom(pixels, destArea, rop, true, false);
}

// Without a source in the raster operation, destRect is the input that says where to draw. With
// one, destRect is an output that receives the target area before clipping, and the size comes
// from the source rectangle. The source is another software surface or a bitmap in memory.
bool SoftwareSurface::BitBlt(const base::Rect* sourceRect, base::Rect* destRect, base::Point destination,
                             uint8_t sourceFlags, ovn::gfx::GfxSurface* sourceSurface,
                             ovn::gfx::BitmapDescription bitmap, const uint8_t* bits, uint32_t stride, uint8_t rop,
                             ovn::gfx::BlitNotification* notification, const ovn::gfx::DrawOperation*) {
  if (notification) notification->notify = 0;
  if (!ovn::gfx::RopUsesSource(rop)) {
    if (!destRect) return false;
    const std::lock_guard hold(canvas_->lock);
    Combine(DrawableArea(*destRect, true), rop, nullptr, false);
    return true;
  }

  const bool fromSurface = sourceFlags & ovn::gfx::kSourceIsSurface;
  // A surface of another kind, or none at all, gives null here and fails the call, since the copy
  // needs direct access to the source's canvas.
  auto* surface = fromSurface ? dynamic_cast<SoftwareSurface*>(sourceSurface) : nullptr;
  if (fromSurface && !surface) return false;
  const base::Rect whole =
      fromSurface ? surface->canvas_->Bounds() : RectFromOriginSize(0, 0, bitmap.width, bitmap.height);
  const base::Rect wanted = (sourceFlags & ovn::gfx::kSourceHasRect) && sourceRect ? *sourceRect : whole;
  const base::Rect destArea = RectFromOriginSize(destination.x, destination.y, wanted.Width(), wanted.Height());
  if (destRect) *destRect = destArea;
  const int32_t offsetX = int32_t(int64_t{destination.x} - wanted.left);
  const int32_t offsetY = int32_t(int64_t{destination.y} - wanted.top);

  if (fromSurface) {
    // The source may be this very surface, so its pixels are copied out first, under its own lock.
    const SnapshotSource pixels(*surface->canvas_, wanted, offsetX, offsetY);
    return BlitFrom(pixels, destArea, rop, true, false);
  }
  const BitmapSource decoded(bitmap, bits, stride, *palette_);
  if (!decoded.Valid()) return false;
  const BitmapRows rows(decoded, wanted, offsetX, offsetY);
  // Alpha is blended only for a plain source copy; any other raster operation works on the pixel
  // bits.
  return BlitFrom(rows, destArea, rop, true, decoded.HasAlpha() && rop == ovn::gfx::kRopSourceCopy);
}

// Draws a decoded picture at the destination without applying the clip region, blending it when
// its format has alpha. Video pictures take their own path, which converts them straight into the
// canvas.
bool SoftwareSurface::BitBltImage(const base::Point& destination, const base::Point& source, uint32_t width,
                                  uint32_t height, ovn::gfx::IDecodeBuffer* buffer, const ovn::gfx::BlitImageParams*) {
  if (const auto* picture = dynamic_cast<const VideoPicture*>(buffer))
    return DrawVideoPicture(destination, source, width, height, *picture);
  if (!buffer || !buffer->Data()) return false;
  const ovn::gfx::DecodeBufferInfo info = buffer->GetInfo();
  ovn::gfx::BitmapDescription bitmap = ovn::gfx::BitmapOfPicture(info.description);
  bitmap.stride = info.stride;
  // A buffer that says how much it holds is read no further.
  if (info.capacity != 0 && info.description.height != 0) {
    // The last row need not be padded to the full stride. At 32 bits per pixel, 1000 pixels wide
    // and 10 rows high with a stride of 4096, the buffer needs 9 * 4096 + 4000 = 40864 bytes. A
    // capacity of zero means unknown and skips the check.
    const uint64_t rowBytes = (uint64_t{ovn::gfx::BitsPerPixel(bitmap.colorMode)} * bitmap.width + 7) / 8;
    if (uint64_t{info.stride} * (info.description.height - 1) + rowBytes > info.capacity) return false;
  }
  const BitmapSource decoded(bitmap, buffer->Data(), info.stride, *palette_);
  if (!decoded.Valid()) return false;
  const BitmapRows rows(decoded, RectFromOriginSize(source.x, source.y, width, height), destination.x - source.x,
                        destination.y - source.y);
  return BlitFrom(rows, RectFromOriginSize(destination.x, destination.y, width, height), ovn::gfx::kRopSourceCopy,
                  false, decoded.HasAlpha());
}

// Cuts the request first to the picture and then to the canvas, and converts only what remains.
// The clip region is not applied. A picture without planes or a failed conversion returns false,
// and a target that lies wholly off the canvas is a success with nothing drawn.
bool SoftwareSurface::DrawVideoPicture(const base::Point& destination, const base::Point& source, uint32_t width,
                                       uint32_t height, const VideoPicture& picture) {
  const decoders::YuvPicture* planes = picture.Planes();
  if (!planes) return false;
  const int64_t offsetX = int64_t{destination.x} - source.x;
  const int64_t offsetY = int64_t{destination.y} - source.y;
  const base::Rect pictureArea{0, 0, int32_t(planes->width), int32_t(planes->height)};
  const base::Rect from = base::Intersect(RectFromOriginSize(source.x, source.y, width, height), pictureArea);
  const std::lock_guard hold(canvas_->lock);
  const base::Rect to = base::Intersect(
      RectFromOriginSize(from.left + offsetX, from.top + offsetY, from.Width(), from.Height()), canvas_->Bounds());
  if (to.IsEmpty()) return true;
  // The visible target moved back into picture coordinates. If a picture is placed at x -30, its
  // visible part starts at canvas x 0, and so at picture x 30.
  const base::Rect shown{int32_t(to.left - offsetX), int32_t(to.top - offsetY), int32_t(to.right - offsetX),
                         int32_t(to.bottom - offsetY)};
  if (!decoders::ConvertIntoSurface(*planes, shown, reinterpret_cast<uint8_t*>(canvas_->Row(to.top) + to.left),
                                    canvas_->StrideBytes()))
    return false;
  canvas_->Touched(to);
  return true;
}

ovn::gfx::GfxBitmap* SoftwareSurface::CreateReadbackBitmap() {
  // The bitmap gets a share in the canvas, which therefore stays alive even if the surface goes
  // first. Null when memory runs out.
  return new (std::nothrow) ReadbackBitmap(canvas_);
}

void SoftwareSurface::SetWindow(uint32_t action, uint64_t window) {
  if (action == ovn::gfx::kWindowAdd) {
    window_ = window;
    const std::lock_guard hold(canvas_->lock);
    canvas_->Damage().Add(canvas_->Bounds());  // a new window shows all of the surface
  } else if (action == ovn::gfx::kWindowRemove && window_ == window) {
    window_ = 0;
  }
}

// Calls show with the changed rectangles, or with the whole canvas when everything is set, and not
// at all when nothing changed. The lock is held during the call, so show must not draw on this
// surface, and the pixel pointer is meant for that call only.
void SoftwareSurface::PresentTo(const std::function<void(const ovn::gfx::WindowFrame&)>& show, bool everything) {
  const std::lock_guard hold(canvas_->lock);
  if (show) {
    const std::vector<base::Rect> changed = everything ? std::vector{canvas_->Bounds()} : canvas_->Damage().Rects();
    if (!changed.empty()) {
      const uint32_t* pixels = canvas_->Data();
      if (!canvas_->textLayer.empty()) {
        // The text layer is shown over the pixels: what changed is composed first.
        shown_.resize(size_t{canvas_->width} * canvas_->height);
        for (const base::Rect& r : changed) {
          for (int32_t y = r.top; y < r.bottom; ++y) {
            const size_t row = size_t(y) * canvas_->width;
            // Only the changed rectangles are composed. The rest of shown_ keeps what earlier
            // presents left, or zeros where it is new, so show must rely on the changed rectangles
            // alone.
            for (int32_t x = r.left; x < r.right; ++x) shown_[row + x] = canvas_->Shown(row + x);
          }
        }
        pixels = shown_.data();
      }
      show(
          {reinterpret_cast<const uint8_t*>(pixels), canvas_->StrideBytes(), canvas_->width, canvas_->height, changed});
    }
  }
  // The damage is dropped even without a show function; otherwise it would go on growing while
  // there is nowhere to show it.
  canvas_->Damage().Clear();
}

// Copies the rectangle as it would be shown, text layer included, without touching the damage. The
// rectangle must be non-empty and lie wholly on the canvas; it is refused, not cut.
bool SoftwareSurface::CaptureShown(const base::Rect& rect, std::span<uint8_t> pixels) {
  const std::lock_guard hold(canvas_->lock);
  const base::Rect bounds = canvas_->Bounds();
  if (rect.left >= rect.right || rect.top >= rect.bottom || rect.left < bounds.left || rect.top < bounds.top ||
      rect.right > bounds.right || rect.bottom > bounds.bottom)
    return false;
  constexpr size_t kBytesPerPixel = 3;
  const size_t width = size_t(rect.right - rect.left);
  // The buffer must match exactly, with three bytes a pixel and no row padding: 10 by 4 pixels
  // need 120 bytes.
  if (pixels.size() != width * size_t(rect.bottom - rect.top) * kBytesPerPixel) return false;
  uint8_t* out = pixels.data();
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const size_t row = size_t(y) * canvas_->width;
    for (int32_t x = rect.left; x < rect.right; ++x) {
      // The bytes go out from the lowest up, which with red in bits 16 to 23 means blue, green,
      // red.
      const uint32_t shown = canvas_->Shown(row + x);
      *out++ = static_cast<uint8_t>(shown);
      *out++ = static_cast<uint8_t>(shown >> 8);
      *out++ = static_cast<uint8_t>(shown >> 16);
    }
  }
  return true;
}

}  // namespace gfxrender
