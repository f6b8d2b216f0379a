/*
 * Keeps the id, size and last point of a surface but holds no pixels. The drawing overrides ignore
 * their arguments and return true, so CmdForSurface reports kForwardDone for them instead of
 * kForwardFailed. The constructor runs Initialize, so an object is ready once built, and Release
 * ends its life.
 */
#pragma once
// The placeholder that stands under an id when the renderer could not make an off-screen surface: drawing on it
// succeeds and changes nothing, so the session goes on; text tracking on it fails.

#include <cstdint>

#include "gfx/surface.h"

namespace ovn::gfx {

class DummyGfxSurface final : public GfxSurface {
 public:
  DummyGfxSurface(uint32_t id, uint32_t width, uint32_t height, uint32_t flags) {
    // The class is final, so this virtual call made during construction reaches the Initialize
    // below.
    Initialize(id, width, height, flags);
  }

  // Deletes the object itself, so it must come from new and have no other owner; nothing may touch
  // it after this call.
  void Release() override { delete this; }
  bool Initialize(uint32_t id, uint32_t width, uint32_t height, uint32_t flags) override {
    id_ = id;
    width_ = width;
    height_ = height;
    flags_ = flags;
    return true;
  }
  uint32_t Id() const override { return id_; }
  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  // Kept for real although nothing is drawn: the point is saved here when the stream leaves the
  // surface and loaded on return. PackLastPoint(-1, 2) is held as 0x00000002FFFFFFFF.
  uint64_t LastPoint() const override { return lastPoint_; }
  void SetLastPoint(uint64_t point) override { lastPoint_ = point; }

  bool ChangePalette(uint8_t, const GfxColor*, uint16_t) override { return true; }
  bool RealizePalette() override { return true; }
  bool NullClipRegion(const void*) override { return true; }
  bool SimpleClipRegion(base::Rect) override { return true; }
  bool ComplexClipRegion(uint32_t, const base::Rect*) override { return true; }
  bool NewSolidBrush(uint32_t) override { return true; }
  bool NewPatternBrush(const BitmapDescription*, const uint8_t*, uint32_t, uint32_t) override { return true; }
  bool TextOut(const GfxText*) override { return true; }
  bool DrawPath(const GfxPath*) override { return true; }
  bool GradientFill(uint8_t, uint32_t, const GfxVertex*, uint32_t, const uint32_t*) override { return true; }
  // Text tracking keeps the interface's answer, 0: it fails on a placeholder.
  bool ChangeTextMode() override { return true; }
  bool ChangeTextColor(const GfxColor*) override { return true; }
  bool ChangeTextBackgroundColor(const GfxColor*) override { return true; }
  bool SolidFill(const base::Rect*, const GfxColor*, uint8_t, const DrawOperation*) override { return true; }
  bool ScrToScrBlt(const base::Point&, const base::Point&, uint32_t, uint32_t, uint8_t, BlitNotification*,
                   const DrawOperation*) override {
    return true;
  }
  // The second rectangle and the notification are left unwritten, so a caller finds in them what
  // it put there.
  bool BitBlt(const base::Rect*, base::Rect*, base::Point, uint8_t, GfxSurface*, BitmapDescription, const uint8_t*,
              uint32_t, uint8_t, BlitNotification*, const DrawOperation*) override {
    return true;
  }
  bool BitBltImage(const base::Point&, const base::Point&, uint32_t, uint32_t, IDecodeBuffer*,
                   const BlitImageParams*) override {
    return true;
  }

 private:
  uint32_t id_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t flags_ = 0;
  uint64_t lastPoint_ = 0;
};

}  // namespace ovn::gfx
