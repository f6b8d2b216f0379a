#include "palette.h"

namespace gfxrender {

void Palette::Change(uint8_t firstEntry, const ovn::gfx::GfxColor* entries, uint16_t count) {
  if (!entries) return;
  const std::lock_guard hold(lock_);
  for (uint32_t i = 0; i < count && firstEntry + i < ovn::gfx::kPaletteEntries; ++i) {
    // An entry that names another entry has no colour of its own.
    pending_[firstEntry + i] = entries[i].kind == ovn::gfx::ColorKind::kDirect ? RgbOf(entries[i]) : 0;
    changed_ = true;
  }
}

void Palette::Realize() {
  const std::lock_guard hold(lock_);
  if (!changed_) return;
  realized_ = pending_;
  changed_ = false;
}

uint32_t Palette::Resolve(ovn::gfx::GfxColor color) const {
  if (color.kind != ovn::gfx::ColorKind::kPaletteIndex) return RgbOf(color);
  const std::lock_guard hold(lock_);
  return realized_[color.redOrIndex];
}

}  // namespace gfxrender
