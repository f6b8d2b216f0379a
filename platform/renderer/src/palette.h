#pragma once
// The renderer's palette, shared by all its surfaces: 256 colours, black at first. A change is pending until the
// palette is realised, which the driver does before every drawing command.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "gfx/color.h"

namespace gfxrender {

class Palette {
 public:
  void Change(uint8_t firstEntry, const ovn::gfx::GfxColor* entries, uint16_t count);
  void Realize();
  // The 0x00RRGGBB value of a colour: a direct colour as it stands, a palette index through the realised palette.
  uint32_t Resolve(ovn::gfx::GfxColor color) const;

 private:
  mutable std::mutex lock_;
  std::array<uint32_t, ovn::gfx::kPaletteEntries> pending_{};
  std::array<uint32_t, ovn::gfx::kPaletteEntries> realized_{};
  // A change came since the last realisation: realising without one, as before every drawing command, copies nothing.
  std::atomic<bool> changed_{false};
};

constexpr uint32_t RgbOf(const ovn::gfx::GfxColor& color) {
  return uint32_t{color.redOrIndex} << 16 | uint32_t{color.green} << 8 | color.blue;
}

}  // namespace gfxrender
