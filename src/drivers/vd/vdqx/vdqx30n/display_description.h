#pragma once
// The display description that the engine reads back with query class 37: one process-wide record, seeded by the
// first module header and replaced by set-information class 37. Written and read without a lock by engine threads.

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kMaxSizePairs = 10;

struct SizePair {
  uint16_t width;
  uint16_t height;
};

struct DisplayDescription {
  uint16_t partsPresent;
  uint8_t reserved2[3];
  uint8_t bitsPerPixel;
  uint16_t width;
  uint16_t height;
  uint8_t reserved10[10];
  uint32_t flags;
  uint16_t colourDepthMask;
  uint8_t reserved26[4];
  uint16_t pairCount;
  SizePair pairs[kMaxSizePairs];
};
static_assert(sizeof(DisplayDescription) == 72);
static_assert(offsetof(DisplayDescription, bitsPerPixel) == 5 && offsetof(DisplayDescription, width) == 6 &&
              offsetof(DisplayDescription, flags) == 20 && offsetof(DisplayDescription, colourDepthMask) == 24 &&
              offsetof(DisplayDescription, pairCount) == 30 && offsetof(DisplayDescription, pairs) == 32);

// Where the module header's bytes 72 to 131 lie in a description seeded from it.
inline constexpr size_t kDescriptionHeaderCopyOffset = 12;

// Flag: the description holds a single size instead of a list.
inline constexpr uint32_t kSingleSizeFlag = 0x100;

// Colour-depth bits of the module header and the description.
namespace colour_bit {
inline constexpr uint16_t k4Bits = 0x1;
inline constexpr uint16_t k8Bits = 0x2;
inline constexpr uint16_t k16Bits = 0x4;
inline constexpr uint16_t k32Bits = 0x8;
inline constexpr uint16_t k30Bits = 0x20;
}  // namespace colour_bit

DisplayDescription& SavedDisplayDescription();
