#pragma once
// The mode codes of the display-mode announcement. Colour depths themselves (the engine's display information and
// the session's desktop) are the renderer's colour modes, ovn::gfx::ColorMode.

#include <cstdint>

namespace mode_code {
inline constexpr uint32_t k4Bits = 0;
inline constexpr uint32_t k8Bits = 1;
inline constexpr uint32_t k16Bits = 2;
inline constexpr uint32_t k24Bits = 3;
inline constexpr uint32_t k30Bits = 4;
inline constexpr uint32_t k32Bits = 5;
}  // namespace mode_code
