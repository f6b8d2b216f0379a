#pragma once
// The colour caches of codec 2, loaded afresh for every bitmap, and the slot at which each places a new colour.

#include <array>
#include <cstdint>

namespace ovn::gfx {

inline constexpr uint32_t kColourCacheSize = 128;
inline constexpr uint32_t kColourCacheSlotMask = 126;  // a new colour goes to an even slot

extern const std::array<uint16_t, kColourCacheSize> kInitialCache16;
extern const std::array<uint32_t, kColourCacheSize> kInitialCache32;

constexpr uint32_t CacheSlot16(uint32_t c) {
  return ((((((c >> 6) ^ c) >> 3) ^ c) >> 3) ^ (c << 1)) & kColourCacheSlotMask;
}
constexpr uint32_t CacheSlot32(uint32_t c) {
  return ((((((((c >> 5) ^ c) >> 4) ^ c) >> 6) ^ c) >> 4) ^ (c << 1)) & kColourCacheSlotMask;
}

}  // namespace ovn::gfx
