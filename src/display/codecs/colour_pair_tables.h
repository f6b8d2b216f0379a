#pragma once
// The colour table and the pair table with which both the two-dimensional run-length codec and the screen-capture
// compressor start every picture, and the slots at which each places a new entry.

#include <array>
#include <cstdint>

namespace ovn::gfx {

inline constexpr uint32_t kColorPairTableSize = 61;
inline constexpr uint32_t kColorPairSlotKey = 0x81D52D;

struct ColorPair {
  uint32_t first = 0;
  uint32_t second = 0;
  bool operator==(const ColorPair&) const = default;
};

using ColorTable61 = std::array<uint32_t, kColorPairTableSize>;
using PairTable61 = std::array<ColorPair, kColorPairTableSize>;

// 24-bit colours: blue in the low byte, red in the high one.
extern const ColorTable61 kInitialColorTable;
extern const PairTable61 kInitialPairTable;

constexpr uint32_t ColorSlot(uint32_t color) {
  return (color ^ kColorPairSlotKey) % kColorPairTableSize;
}
constexpr uint32_t PairSlot(uint32_t first, uint32_t second) {
  return (((first << 5) + second) ^ kColorPairSlotKey) % kColorPairTableSize;
}

}  // namespace ovn::gfx
