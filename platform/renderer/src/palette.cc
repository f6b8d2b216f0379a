#include "palette.h"

namespace gfxrender {

void Palette::Change(uint8_t firstEntry, const ovn::gfx::GfxColor* entries, uint16_t count) {
  if (!entries) return;
  const std::lock_guard hold(lock_);
  for (uint32_t i = 0; i < count && firstEntry + i < ovn::gfx::kPaletteEntries; ++i) {
    // An entry that names another entry has no colour of its own.
    pending_[firstEntry + i] = entries[i].kind == ovn::gfx::ColorKind::kDirect ? RgbOf(entries[i]) : 0;
    changed_.store(true, std::memory_order_release);
  }
}

void Palette::Realize() {
  // Without a change there is nothing to take, not even the lock: a change that comes meanwhile is the next one's.
  if (!changed_.load(std::memory_order_acquire)) return;
  const std::lock_guard hold(lock_);
  realized_ = pending_;
  changed_.store(false, std::memory_order_relaxed);
}

uint32_t Palette::Resolve(ovn::gfx::GfxColor color) const {
  if (color.kind != ovn::gfx::ColorKind::kPaletteIndex) return RgbOf(color);
  const std::lock_guard hold(lock_);
  return realized_[color.redOrIndex];
}

}  // namespace gfxrender
