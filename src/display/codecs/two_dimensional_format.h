#pragma once
// The token format that codec 8 and the screen-capture compressor share: a header with a literal count and a run,
// the literal pixels, and a run that repeats the current colour or copies the row above. Literals go through the
// colour and pair tables while a balance leans towards them, else as zigzag deltas from the pixel before.

#include <cstdint>

#include "display/codecs/colour_delta.h"

namespace ovn::gfx {

// Header byte: bit 0 the run kind, bits 1-3 the literal field, bits 4-7 the run field (a run has field + 1 pixels).
inline constexpr uint8_t kTokenCopyAbove = 0x01;
inline constexpr uint32_t kTokenLiteralShift = 1;
inline constexpr uint32_t kTokenLiteralField = 7;
inline constexpr uint32_t kTokenRunShift = 4;
inline constexpr uint32_t kTokenRunField = 15;

// A field at its maximum is followed by an extension that is added to it: one byte up to 254, else 0xFF and a
// u16 up to 0xFFFE, else 0xFF, 0xFFFF and a u32.
inline constexpr uint8_t kExtensionWider8 = 0xFF;
inline constexpr uint16_t kExtensionWider16 = 0xFFFF;

inline constexpr int32_t kInitialBalance = -1000;
// Literals of a token go through the tables while the balance is at most this.
inline constexpr int32_t kCacheModeBalance = 0;

// Cache-mode literal bytes.
inline constexpr uint8_t kLiteralBlack = 0x00;
inline constexpr uint8_t kLiteralFullMarker = 0x01;  // bit 0: a whole colour, its own bit 0 in the low-bit stream
inline constexpr uint8_t kLiteralIndexMask = 0x03;
inline constexpr uint8_t kLiteralColourTag = 0x02;  // (index << 2) | 2
inline constexpr uint32_t kLiteralIndexWhite = 63;
inline constexpr uint32_t kLiteralIndexGrey = 61;
inline constexpr uint8_t kLiteralWhite = kLiteralIndexWhite << 2 | kLiteralColourTag;
inline constexpr uint8_t kLiteralGrey = kLiteralIndexGrey << 2 | kLiteralColourTag;
inline constexpr uint32_t kGreyMultiplier = 0x010101;
inline constexpr uint32_t kWhite = 0xFFFFFF;

inline constexpr int32_t kBalanceBlack = -1;
inline constexpr int32_t kBalanceWhite = -2;
inline constexpr int32_t kBalanceColourHit = -3;
inline constexpr int32_t kBalancePairHit = -3;
inline constexpr int32_t kBalanceGrey = 0;
inline constexpr int32_t kBalanceFull = 3;

// How each delta form moves the balance, by DeltaForm.
inline constexpr DeltaWeights kDeltaBalance = {1, 3, -2, -3};

}  // namespace ovn::gfx
