#pragma once
// The counts of the run-length operations: the control table that splits a control byte into a literal count and
// a run field, and the extension that follows a field at its maximum.

#include <array>
#include <cstdint>

#include "base/byte_reader.h"
#include "display/codecs/decoded_bitmap.h"

namespace ovn::gfx {

inline constexpr uint32_t kCountExtended = 255;

struct ControlCounts {
  uint8_t literals = 0;
  uint8_t run = 0;  // a run has run + 1 pixels
};

// Indexed by the low six bits of a control byte.
inline constexpr std::array<ControlCounts, 64> kControlTable = [] {
  std::array<ControlCounts, 64> table{};
  const auto set = [&](int first, int last, int literals, int run, int literalStep, int runStep) {
    for (int i = first; i <= last; ++i) {
      table[i] = {static_cast<uint8_t>(literals + (i - first) * literalStep),
                  static_cast<uint8_t>(run + (i - first) * runStep)};
    }
  };
  constexpr int x = kCountExtended;
  set(0, 22, 0, 0, 0, 1);
  set(23, 23, 0, x, 0, 0);
  set(24, 34, 1, 0, 0, 1);
  set(35, 35, 1, x, 0, 0);
  set(36, 40, 2, 0, 0, 1);
  set(41, 41, 2, x, 0, 0);
  set(42, 52, 3, 0, 1, 0);
  set(53, 53, x, 0, 0, 0);
  set(54, 58, 3, 1, 1, 0);
  set(59, 59, x, 1, 0, 0);
  set(60, 61, 3, 2, 1, 0);
  set(62, 62, x, 2, 0, 0);
  set(63, 63, x, x, 0, 0);
  return table;
}();

// The extension of a count field: one byte below 255, else a u16 below 0xFFFF, else a u32. When its bytes are not
// all there the data are malformed and the count is the field itself.
inline uint32_t ReadCountExtension(base::ByteReader& in, uint32_t field, CodecStatus& status) {
  constexpr uint8_t kWider8 = 0xFF;
  constexpr uint16_t kWider16 = 0xFFFF;
  uint8_t e = 0;
  if (!in.ReadU8(e)) {
    status = CodecStatus::kMalformed;
    return field;
  }
  if (e != kWider8) return e;
  uint16_t v = 0;
  if (!in.ReadU16(v)) {
    status = CodecStatus::kMalformed;
    return field;
  }
  if (v != kWider16) return v;
  uint32_t wide = 0;
  if (!in.ReadU32(wide)) {
    status = CodecStatus::kMalformed;
    return field;
  }
  return wide;
}

}  // namespace ovn::gfx
