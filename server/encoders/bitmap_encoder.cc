// The run-length encoders write only the literal form: literals, then a run of the previous pixel or of the row
// above. With that form alone the decoder's current colour is always the pixel before, so the encoder needs no
// two-colour history; the codec 2 literal coders mirror the decoder's colour cache and counter.

#include "server/encoders/bitmap_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byte_writer.h"
#include "display/codecs/capture_compressor.h"
#include "display/codecs/colour_caches.h"
#include "display/codecs/colour_delta.h"
#include "display/codecs/colour_mode_bits.h"
#include "display/codecs/run_length.h"

namespace server {
namespace {

using ovn::gfx::CacheSlot16;
using ovn::gfx::CacheSlot32;

constexpr uint32_t kSmallestCoded = 32;
constexpr uint8_t kLiteralForm = 0x40;
constexpr uint8_t kCopyAbove = 0x80;
constexpr uint32_t kMinimumRun = 2;  // a shorter run is cheaper as a literal

// The 30-bit mode has no run-length form, and raw data of it are not pictures this side makes.
uint32_t BitsOf(uint32_t colorMode) {
  return colorMode == ovn::gfx::kColorMode30Bpp ? 0 : ovn::gfx::color_mode::WireBits(colorMode);
}

void WriteExtension(base::ByteWriter& out, uint64_t value) {
  if (value < 0xFF) {
    out.U8(static_cast<uint8_t>(value));
  } else if (value < 0xFFFF) {
    out.U8(0xFF).U16(static_cast<uint16_t>(value));
  } else {
    out.U8(0xFF).U16(0xFFFF).U32(static_cast<uint32_t>(value));
  }
}

// The control table's entry for literals and a run field, and which of the two follow it as extensions.
struct Entry {
  uint8_t index;
  bool literalsExtended;
  bool runExtended;
};
Entry ControlEntry(uint64_t literals, uint64_t run) {
  if (literals == 0) return run <= 22 ? Entry{uint8_t(run), false, false} : Entry{23, false, true};
  if (literals == 1) return run <= 10 ? Entry{uint8_t(24 + run), false, false} : Entry{35, false, true};
  if (literals == 2) return run <= 4 ? Entry{uint8_t(36 + run), false, false} : Entry{41, false, true};
  if (run == 0) return literals <= 13 ? Entry{uint8_t(42 + literals - 3), false, false} : Entry{53, true, false};
  if (run == 1) return literals <= 7 ? Entry{uint8_t(54 + literals - 3), false, false} : Entry{59, true, false};
  if (run == 2) return literals <= 4 ? Entry{uint8_t(60 + literals - 3), false, false} : Entry{62, true, false};
  return {63, true, true};
}

// Pixels of one type read from packed rows.
template <typename Pixel>
class Pixels {
 public:
  Pixels(std::span<const uint8_t> rows, size_t pixelBytes, size_t rowPixels)
      : rows_(rows), pixelBytes_(pixelBytes), rowPixels_(rowPixels), count_(rows.size() / pixelBytes) {}
  size_t Count() const { return count_; }
  Pixel At(size_t i) const {
    Pixel value = 0;
    std::memcpy(&value, rows_.data() + i * pixelBytes_, std::min(pixelBytes_, sizeof(Pixel)));
    return value;
  }
  Pixel Before(size_t i) const { return i ? At(i - 1) : 0; }
  Pixel Above(size_t i) const { return i >= rowPixels_ ? At(i - rowPixels_) : 0; }

 private:
  std::span<const uint8_t> rows_;
  size_t pixelBytes_;
  size_t rowPixels_;
  size_t count_;
};

struct Run {
  size_t length = 0;
  bool copyAbove = false;
};
template <typename Pixel>
Run LongestRun(const Pixels<Pixel>& pixels, size_t at, Pixel mask) {
  size_t repeat = 0, copy = 0;
  const Pixel previous = pixels.Before(at) & mask;
  while (at + repeat < pixels.Count() && (pixels.At(at + repeat) & mask) == previous) ++repeat;
  while (at + copy < pixels.Count() && (pixels.At(at + copy) & mask) == (pixels.Above(at + copy) & mask)) ++copy;
  return copy > repeat ? Run{copy, true} : Run{repeat, false};
}

// Splits the picture into literal stretches and runs; Emit(literalStart, literals, run) writes one operation,
// whose run field is run.length - 1 and whose run may pass the end by a pixel when the picture ends on literals.
template <typename Pixel, typename Emit>
void Tokenise(const Pixels<Pixel>& pixels, Pixel mask, Emit emit) {
  size_t p = 0;
  while (p < pixels.Count()) {
    const size_t start = p;
    Run run;
    while (p < pixels.Count()) {
      run = LongestRun(pixels, p, mask);
      if (run.length >= kMinimumRun) break;
      ++p;
      run = {};
    }
    if (run.length == 0) run = {1, false};  // literals to the end: the run is dropped past it
    emit(start, p - start, run);
    p += run.length;
  }
}

// Literal coders for the two-colour variants.
struct Plain8 {
  void Literal(base::ByteWriter& out, const Pixels<uint32_t>& pixels, size_t i) {
    out.U8(static_cast<uint8_t>(pixels.At(i)));
  }
  void BeginLiterals() {}
};
struct Plain16 {
  void Literal(base::ByteWriter& out, const Pixels<uint32_t>& pixels, size_t i) {
    out.U16(static_cast<uint16_t>(pixels.At(i)));
  }
  void BeginLiterals() {}
};
struct Plain32 {
  void Literal(base::ByteWriter& out, const Pixels<uint32_t>& pixels, size_t i) {
    const uint32_t p = pixels.At(i);
    out.U8(uint8_t(p)).U8(uint8_t(p >> 8)).U8(uint8_t(p >> 16));
  }
  void BeginLiterals() {}
};

constexpr int32_t kInitialCounter = -10;
// How codec 2's 32-bit delta forms move its counter, by form.
constexpr int32_t kDeltaCounter[] = {1, 2, -1, -2};

// Finds a cache index holding pixel; the decoder promotes an odd hit, so the coder does as well.
template <typename Entry, size_t N>
int FindAndPromote(std::array<Entry, N>& cache, uint32_t pixel) {
  for (size_t b = 0; b < N; ++b) {
    if (cache[b] == pixel) {
      if (b & 1) std::swap(cache[b], cache[b - 1]);
      return static_cast<int>(b);
    }
  }
  return -1;
}

uint32_t Zigzag5(uint32_t field) {
  return field <= 15 ? 2 * field : 2 * (31 - field) + 1;
}

struct Cached16 {
  std::array<uint16_t, ovn::gfx::kColourCacheSize> cache = ovn::gfx::kInitialCache16;
  int32_t counter = kInitialCounter;
  bool cacheMode = true;
  bool firstOfRun = true;
  // The decoder adds each delta of a literal run to the unmasked value before, starting from the pixel before the
  // run.
  uint16_t value = 0;

  void BeginLiterals() {
    cacheMode = counter < 1;
    firstOfRun = true;
  }
  void Literal(base::ByteWriter& out, const Pixels<uint32_t>& pixels, size_t i) {
    const uint32_t pixel = pixels.At(i) & 0x7FFF;
    if (firstOfRun) value = static_cast<uint16_t>(pixels.Before(i) & 0x7FFF);
    firstOfRun = false;
    if (cacheMode) {
      if (const int b = FindAndPromote(cache, pixel); b >= 0) {
        out.U8(static_cast<uint8_t>(b));
        --counter;
        return;
      }
      out.U8(static_cast<uint8_t>(0x80 | pixel >> 8)).U8(static_cast<uint8_t>(pixel));
      const uint32_t slot = CacheSlot16(pixel);
      cache[slot + 1] = cache[slot];
      cache[slot] = static_cast<uint16_t>(pixel);
      ++counter;
      return;
    }
    const uint32_t d = (pixel - value) & 0x7FFF;
    const uint32_t red = Zigzag5(d >> 10), green = Zigzag5((d >> 5) & 31), blue = Zigzag5(d & 31);
    if (red <= 3 && green <= 7 && blue <= 3) {
      out.U8(static_cast<uint8_t>(green << 4 | red << 2 | blue));
      ++counter;
    } else {
      out.U8(static_cast<uint8_t>(0x80 | blue << 2 | green >> 3)).U8(static_cast<uint8_t>(red << 3 | (green & 7)));
      --counter;
    }
    value = static_cast<uint16_t>(value + d);
  }
};

struct Cached32 {
  std::array<uint32_t, ovn::gfx::kColourCacheSize> cache = ovn::gfx::kInitialCache32;
  int32_t counter = kInitialCounter;
  bool cacheMode = true;

  void BeginLiterals() { cacheMode = counter < 1; }
  void Literal(base::ByteWriter& out, const Pixels<uint32_t>& pixels, size_t i) {
    const uint32_t pixel = pixels.At(i) & 0xFFFFFF;
    if (cacheMode) {
      if (const int b = FindAndPromote(cache, pixel); b >= 0) {
        out.U8(static_cast<uint8_t>(b));
        --counter;
        return;
      }
      out.U8(0x80).U8(uint8_t(pixel)).U8(uint8_t(pixel >> 8)).U8(uint8_t(pixel >> 16));
      const uint32_t slot = CacheSlot32(pixel);
      cache[slot + 1] = cache[slot];
      cache[slot] = pixel;
      ++counter;
      return;
    }
    const ovn::gfx::DeltaForm form = ovn::gfx::WriteColourDelta(pixels.Before(i) & 0xFFFFFF, pixel,
                                                                [&](uint32_t b) { out.U8(static_cast<uint8_t>(b)); });
    counter += kDeltaCounter[static_cast<int>(form)];
  }
};

template <typename Coder>
std::vector<uint8_t> EncodeTwoColour(const Pixels<uint32_t>& pixels, uint32_t mask, Coder coder) {
  base::ByteWriter out;
  Tokenise<uint32_t>(pixels, mask, [&](size_t start, size_t literals, Run run) {
    const uint64_t field = run.length - 1;
    const Entry entry = ControlEntry(literals, field);
    out.U8(static_cast<uint8_t>(entry.index | kLiteralForm | (run.copyAbove ? kCopyAbove : 0)));
    if (entry.literalsExtended) WriteExtension(out, literals);
    if (entry.runExtended) WriteExtension(out, field);
    coder.BeginLiterals();
    for (size_t i = start; i < start + literals; ++i) coder.Literal(out, pixels, i);
  });
  return out.Data();
}

// Packed pixels of 1, 2 or 4 bits, coded a byte at a time.
std::vector<uint8_t> EncodeBytes(const Pixels<uint32_t>& bytes) {
  constexpr uint64_t kLiteralField = 7, kRunField = 15;
  base::ByteWriter out;
  Tokenise<uint32_t>(bytes, 0xFF, [&](size_t start, size_t literals, Run run) {
    const uint64_t field = run.length - 1;
    const uint64_t l = std::min(literals, kLiteralField), r = std::min(field, kRunField);
    out.U8(static_cast<uint8_t>((run.copyAbove ? kCopyAbove : 0) | l << 4 | r));
    if (l == kLiteralField) WriteExtension(out, literals);
    if (r == kRunField) WriteExtension(out, field);
    for (size_t i = start; i < start + literals; ++i) out.U8(static_cast<uint8_t>(bytes.At(i)));
  });
  return out.Data();
}

std::vector<uint8_t> EncodeTwoDimensional(const Pixels<uint32_t>& pixels, uint32_t width) {
  std::vector<uint8_t> strip;
  strip.reserve(pixels.Count() * 3);
  for (size_t i = 0; i < pixels.Count(); ++i) {
    const uint32_t p = pixels.At(i);
    strip.insert(strip.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
  }
  std::vector<uint8_t> lowBits;
  std::vector<uint8_t> out(strip.size() * 2 + 64);
  out.resize(ovn::gfx::LzCompressCapture(lowBits, strip, width * 3, out));
  return out;
}

}  // namespace

uint32_t PackedRowBytes(const PictureShape& shape) {
  return static_cast<uint32_t>((uint64_t{BitsOf(shape.colorMode)} * shape.width + 7) / 8);
}

std::vector<uint8_t> EncodeBitmap(std::span<const uint8_t> packedRows, const PictureShape& shape, uint32_t codec) {
  const uint32_t bits = BitsOf(shape.colorMode);
  const uint64_t packed = uint64_t{PackedRowBytes(shape)} * shape.height;
  if (bits == 0 || packedRows.size() < packed) return {};
  const std::span<const uint8_t> rows = packedRows.first(packed);
  if (codec == ovn::gfx::kCodecRaw || packed < kSmallestCoded) return {rows.begin(), rows.end()};
  const size_t pixelBytes = std::max<uint32_t>(bits / 8, 1);
  const size_t rowPixels = bits >= 8 ? shape.width : PackedRowBytes(shape);
  const Pixels<uint32_t> pixels(rows, pixelBytes, rowPixels);

  if (codec == ovn::gfx::kCodecTwoDimensional) {
    if (shape.colorMode != ovn::gfx::kColorMode24Bpp && shape.colorMode != ovn::gfx::kColorMode32Bpp) return {};
    return EncodeTwoDimensional(pixels, shape.width);
  }
  const bool cached = codec == ovn::gfx::kCodecRunLengthCached;
  if (!cached && codec != ovn::gfx::kCodecRunLength) return {};
  switch (bits) {
    case 1:
    case 2:
    case 4:
      return EncodeBytes(pixels);
    case 8:
      return EncodeTwoColour(pixels, 0xFF, Plain8{});
    case 16:
      return cached ? EncodeTwoColour(pixels, 0x7FFF, Cached16{}) : EncodeTwoColour(pixels, 0xFFFF, Plain16{});
    default:
      return cached ? EncodeTwoColour(pixels, 0xFFFFFF, Cached32{}) : EncodeTwoColour(pixels, 0xFFFFFF, Plain32{});
  }
}

}  // namespace server
