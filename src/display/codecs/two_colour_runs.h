#pragma once
// The operation scheme that the 8-, 16- and 32-bit run-length variants share. A control byte gives a literal count
// and a run; its bit 6 chooses between literals from the data and pixels that alternate between the two colours of
// the history, its bit 7 between a run of the current colour and a copy of the row above. A literal coder supplies
// the pixels of the literal form and updates the history as its variant does.

#include <cstdint>
#include <span>

#include "base/byte_reader.h"
#include "display/codecs/decoded_bitmap.h"
#include "display/codecs/pixel_rows.h"
#include "display/codecs/run_length_counts.h"

namespace ovn::gfx {

inline constexpr uint8_t kControlLiteralForm = 0x40;
inline constexpr uint8_t kControlCopyAbove = 0x80;
inline constexpr uint8_t kControlTableMask = 0x3F;

// The current colour c1 and the other colour c2.
template <typename Pixel>
struct TwoColourHistory {
  Pixel c1;
  Pixel c2;
  void Push(Pixel pixel) {
    c2 = c1;
    c1 = pixel;
  }
  void Swap() { std::swap(c1, c2); }
};

// Coder: Pixel, kInitialC1, kInitialC2 and
//   bool Literals(base::ByteReader&, PixelRows<Pixel>&, uint32_t count, TwoColourHistory<Pixel>&, CodecStatus&),
// false when the data end before a literal begins.
template <typename Coder>
CodecStatus DecodeTwoColourRuns(std::span<const uint8_t> data, PixelRows<typename Coder::Pixel>& rows, Coder& coder) {
  using Pixel = typename Coder::Pixel;
  // A local copy, so that the pixel stores, which may alias anything, do not send the position through memory.
  PixelRows<Pixel> out = rows;
  base::ByteReader in(data);
  CodecStatus status = CodecStatus::kOk;
  TwoColourHistory<Pixel> history{Coder::kInitialC1, Coder::kInitialC2};
  uint8_t control = 0;
  while (!out.Full() && in.ReadU8(control)) {
    const ControlCounts counts = kControlTable[control & kControlTableMask];
    uint64_t literals = counts.literals;
    if (literals == kCountExtended) literals = ReadCountExtension(in, kCountExtended, status);
    uint64_t run = counts.run;
    if (run == kCountExtended) run = ReadCountExtension(in, kCountExtended, status);
    if (literals + run > out.Left()) break;
    const bool copyAbove = control & kControlCopyAbove;

    if (control & kControlLiteralForm) {
      if (!coder.Literals(in, out, static_cast<uint32_t>(literals), history, status)) break;
      if (copyAbove) {
        out.CopyAbove(run + 1);
        const Pixel last = out.Last();
        if (last != history.c1) history.Push(last);
      } else {
        out.Fill(run + 1, history.c1);
      }
      continue;
    }

    for (uint64_t i = 0; i < literals; ++i) {
      out.Put(history.c2);
      history.Swap();
    }
    if (copyAbove) {
      out.CopyAbove(run + 1);
      if (out.Above(out.Position()) != history.c2) {
        out.Put(history.c2);
        history.Swap();
      } else {
        out.Put(history.c1);
      }
    } else {
      out.Fill(run + 1, history.c1);
      out.Put(history.c2);
      history.Swap();
    }
  }
  out.ZeroRest();
  rows = out;
  return status;
}

}  // namespace ovn::gfx
