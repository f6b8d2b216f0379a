#pragma once
// The change from one 24-bit colour to the next, as codec 2's 32-bit literals, codec 8 and the capture compressor
// code it: each byte of the difference zigzag coded, in 1 to 4 bytes by the largest code. The first byte tells
// the form: 0xxxxxxx two bytes, 10xxxxxx one, 110xxxxx three, 111xxxxx four. Each codec weighs the forms itself.

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/byte_reader.h"

namespace ovn::gfx {

enum class DeltaForm : uint8_t { kTwoBytes, kOneByte, kThreeBytes, kFourBytes };

inline constexpr uint8_t kDeltaOneByte = 0x80;
inline constexpr uint8_t kDeltaThreeBytes = 0xC0;
inline constexpr uint8_t kDeltaFourBytes = 0xE0;
inline constexpr uint32_t kColourBits = 0xFFFFFF;

constexpr DeltaForm DeltaFormOf(uint32_t first) {
  if (first < kDeltaOneByte) return DeltaForm::kTwoBytes;
  if (first < kDeltaThreeBytes) return DeltaForm::kOneByte;
  if (first < kDeltaFourBytes) return DeltaForm::kThreeBytes;
  return DeltaForm::kFourBytes;
}
// The bytes that follow the first.
constexpr uint32_t DeltaTail(DeltaForm form) {
  constexpr uint8_t kTail[] = {1, 0, 2, 3};
  return kTail[static_cast<int>(form)];
}

// The longest delta literal, first byte included.
inline constexpr uint32_t kLongestColourDelta = 4;

// The form by the top three bits of the first byte (0-3 two bytes, 4-5 one, 6 three, 7 four), and the bytes after
// the first, four bits each by the same index: a walk over literals that only needs their lengths does not branch.
inline constexpr uint32_t kFormByTop = 0x32110000;
inline constexpr uint32_t kTailByTop = 0x32001111;
[[gnu::always_inline]] constexpr uint32_t DeltaTailOfFirst(uint32_t first) {
  return (kTailByTop >> ((first >> 5) * 4)) & 0xF;
}
[[gnu::always_inline]] constexpr DeltaForm DeltaFormOfFirst(uint32_t first) {
  return static_cast<DeltaForm>((kFormByTop >> ((first >> 5) * 4)) & 0xF);
}
static_assert(DeltaFormOfFirst(0x7F) == DeltaForm::kTwoBytes && DeltaFormOfFirst(0x80) == DeltaForm::kOneByte &&
              DeltaFormOfFirst(0xC0) == DeltaForm::kThreeBytes && DeltaFormOfFirst(0xE0) == DeltaForm::kFourBytes);
static_assert(DeltaTailOfFirst(0x00) == 1 && DeltaTailOfFirst(0xBF) == 0 && DeltaTailOfFirst(0xDF) == 2 &&
              DeltaTailOfFirst(0xFF) == 3);

// Zigzag code of a byte read as signed: 2v for v >= 0, -2v - 1 below; and back.
constexpr uint32_t ZigzagEncode8(uint32_t byte) {
  const int32_t v = static_cast<int8_t>(byte);
  return static_cast<uint32_t>(v >= 0 ? 2 * v : -2 * v - 1);
}
constexpr uint32_t ZigzagDecode8(uint32_t code) {
  return (code & 1) ? 255 - code / 2 : code / 2;
}
// The same as a table, which the decoders' inner loops read without a branch.
inline constexpr std::array<uint8_t, 256> kZigzagDecode8 = [] {
  std::array<uint8_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(ZigzagDecode8(i));
  return table;
}();

// How a codec weighs each form in the balance that chooses between its literal coders, by DeltaForm.
using DeltaWeights = std::array<int32_t, 4>;

// The difference that a delta literal with this first byte codes, to be added to the previous colour; balance
// moves by the form's weight. Missing bytes read as zero and call missing().
template <typename Missing>
[[gnu::always_inline]] inline uint32_t ReadColourDelta(uint32_t first, base::ByteReader& in,
                                                       const DeltaWeights& weights, int32_t& balance, Missing missing) {
  const auto next = [&]() -> uint32_t {
    uint8_t value = 0;
    if (!in.ReadU8(value)) missing();
    return value;
  };
  const auto weigh = [&](DeltaForm form) { balance += weights[static_cast<int>(form)]; };
  uint32_t red, green, blue;
  if (first < kDeltaOneByte) {
    weigh(DeltaForm::kTwoBytes);
    const uint32_t n = next();
    blue = first & 31;
    green = (n & 7) | ((first >> 2) & 0x18);
    red = n >> 3;
  } else if (first < kDeltaThreeBytes) {
    weigh(DeltaForm::kOneByte);
    blue = first & 3;
    green = (first >> 2) & 3;
    red = (first >> 4) & 3;
  } else if (first < kDeltaFourBytes) {
    weigh(DeltaForm::kThreeBytes);
    const uint32_t d1 = next();
    const uint32_t d2 = next();
    green = d1 >> 1;
    red = d2 >> 1;
    blue = ((first << 2) | ((d2 & 1) << 1) | (d1 & 1)) & 0xFF;
  } else {
    weigh(DeltaForm::kFourBytes);
    blue = next();
    green = next();
    red = next();
  }
  return uint32_t{kZigzagDecode8[red]} << 16 | uint32_t{kZigzagDecode8[green]} << 8 | kZigzagDecode8[blue];
}

// Writes the shortest form of the change from previous to colour through put(byte) and answers the form.
template <typename Put>
DeltaForm WriteColourDelta(uint32_t previous, uint32_t colour, Put put) {
  const uint32_t d = (colour - previous) & kColourBits;
  const uint32_t t0 = ZigzagEncode8(d & 0xFF), t1 = ZigzagEncode8((d >> 8) & 0xFF), t2 = ZigzagEncode8(d >> 16);
  const uint32_t largest = std::max({t0, t1, t2});
  if (largest <= 3) {
    put(kDeltaOneByte | t2 << 4 | t1 << 2 | t0);
    return DeltaForm::kOneByte;
  }
  if (largest <= 31) {
    put(((t1 >> 3) & 3) << 5 | t0);
    put(t2 << 3 | (t1 & 7));
    return DeltaForm::kTwoBytes;
  }
  if (largest <= 127) {
    put(kDeltaThreeBytes | t0 >> 2);
    put(t1 << 1 | (t0 & 1));
    put(t2 << 1 | ((t0 >> 1) & 1));
    return DeltaForm::kThreeBytes;
  }
  put(kDeltaFourBytes);
  put(t0);
  put(t1);
  put(t2);
  return DeltaForm::kFourBytes;
}

}  // namespace ovn::gfx
