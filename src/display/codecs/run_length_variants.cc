#include "display/codecs/run_length_variants.h"

#include <array>

#include "display/codecs/colour_caches.h"
#include "display/codecs/colour_delta.h"
#include "display/codecs/run_length.h"
#include "display/codecs/two_colour_runs.h"

namespace ovn::gfx {
namespace {

// Zigzag codes of a field of 2^bits values: even 2k is +k, odd 2k + 1 is -(k + 1).
template <unsigned bits>
constexpr std::array<uint32_t, 1u << bits> MakeZigzag() {
  std::array<uint32_t, 1u << bits> table{};
  constexpr uint32_t maximum = (1u << bits) - 1;
  for (uint32_t i = 0; i < table.size(); ++i) table[i] = (i & 1) ? maximum - i / 2 : i / 2;
  return table;
}
constexpr auto kZigzag5 = MakeZigzag<5>();

// Whether an adaptive literal run goes through the cache: the counter leans that way while it is below 1.
constexpr int32_t kInitialCacheCounter = -10;
constexpr bool CacheModeFor(int32_t counter) {
  return counter < 1;
}
constexpr uint8_t kCacheExplicit = 0x80;

// A byte that a literal needs after its first: missing bytes read as zero and make the data malformed.
uint8_t NextLiteralByte(base::ByteReader& in, CodecStatus& status) {
  uint8_t value = 0;
  if (!in.ReadU8(value)) status = CodecStatus::kMalformed;
  return value;
}

// A hit on the odd entry of a pair of the colour cache moves it to the even one. Written without a branch: which
// entry a literal hits is as good as random.
template <typename Entry>
[[gnu::always_inline]] inline void SwapIfOdd(std::array<Entry, kColourCacheSize>& cache, uint32_t hit) {
  const uint32_t even = hit & ~1u;
  const bool odd = hit & 1;
  const Entry first = cache[even];
  const Entry second = cache[even + 1];
  cache[even] = odd ? second : first;
  cache[even + 1] = odd ? first : second;
}

// A colour that a literal brings goes to the even slot of its pair, which its hash names; the colour there moves to
// the odd one.
template <typename Entry>
void InsertColour(std::array<Entry, kColourCacheSize>& cache, uint32_t slot, Entry colour) {
  cache[slot + 1] = cache[slot];
  cache[slot] = colour;
}

struct PlainCoder8 {
  using Pixel = uint8_t;
  static constexpr Pixel kInitialC1 = 0x00;
  static constexpr Pixel kInitialC2 = 0xFF;
  bool Literals(base::ByteReader& in, PixelRows<Pixel>& out, uint32_t count, TwoColourHistory<Pixel>& history,
                CodecStatus&) {
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t pixel = 0;
      if (!in.ReadU8(pixel)) return false;
      out.Put(pixel);
      history.Push(pixel);
    }
    return true;
  }
};

struct PlainCoder16 {
  using Pixel = uint16_t;
  static constexpr Pixel kInitialC1 = 0x0000;
  static constexpr Pixel kInitialC2 = 0xFFFF;
  bool Literals(base::ByteReader& in, PixelRows<Pixel>& out, uint32_t count, TwoColourHistory<Pixel>& history,
                CodecStatus& status) {
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t low = 0;
      if (!in.ReadU8(low)) return false;
      const Pixel pixel = static_cast<Pixel>(low | NextLiteralByte(in, status) << 8);
      out.Put(pixel);
      history.Push(pixel);
    }
    return true;
  }
};

struct CachedCoder16 {
  using Pixel = uint16_t;
  static constexpr Pixel kInitialC1 = 0x0000;
  static constexpr Pixel kInitialC2 = 0xFFFF;
  static constexpr uint32_t kFieldBits = 5;
  static constexpr uint32_t kFieldMask = 31;

  std::array<uint16_t, kColourCacheSize> cache = kInitialCache16;
  int32_t counter = kInitialCacheCounter;

  bool Literals(base::ByteReader& in, PixelRows<Pixel>& out, uint32_t count, TwoColourHistory<Pixel>& history,
                CodecStatus& status) {
    const bool cacheMode = CacheModeFor(counter);
    uint16_t value = out.Last();
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t b = 0;
      if (!in.ReadU8(b)) return false;
      Pixel pixel;
      if (cacheMode) {
        pixel = FromCache(in, b, status);
      } else {
        value = static_cast<uint16_t>(value + Delta(in, b, status));
        pixel = value & 0x7FFF;
      }
      out.Put(pixel);
      history.Push(pixel);
    }
    return true;
  }

  Pixel FromCache(base::ByteReader& in, uint8_t b, CodecStatus& status) {
    if (b < kCacheExplicit) {
      const Pixel pixel = cache[b];
      SwapIfOdd(cache, b);
      --counter;
      return pixel;
    }
    const Pixel pixel = static_cast<Pixel>((b & 0x7F) << 8 | NextLiteralByte(in, status));
    InsertColour(cache, CacheSlot16(pixel), pixel);
    ++counter;
    return pixel;
  }

  uint32_t Delta(base::ByteReader& in, uint8_t b, CodecStatus& status) {
    uint32_t red, green, blue;
    if (b < 0x80) {
      blue = b & 3;
      red = (b >> 2) & 3;
      green = (b >> 4) & 7;
      ++counter;
    } else {
      const uint8_t n = NextLiteralByte(in, status);
      blue = (b >> 2) & kFieldMask;
      green = (b & 3) << 3 | (n & 7);
      red = n >> 3;
      --counter;
    }
    return kZigzag5[red] << (2 * kFieldBits) | kZigzag5[green] << kFieldBits | kZigzag5[blue];
  }
};

// 32-bit literals leave the last two pixels written as the history, after the literal part.
void TakeHistoryFromLastTwo(const PixelRows<uint32_t>& out, TwoColourHistory<uint32_t>& history) {
  history.c2 = out.BeforeLast();
  history.c1 = out.Last();
}

constexpr uint32_t kColour24Mask = 0xFFFFFF;

uint32_t ReadColour24(base::ByteReader& in, uint8_t first, CodecStatus& status) {
  const uint32_t b1 = NextLiteralByte(in, status);
  const uint32_t b2 = NextLiteralByte(in, status);
  return first | b1 << 8 | b2 << 16;
}

struct PlainCoder32 {
  using Pixel = uint32_t;
  static constexpr Pixel kInitialC1 = 0;
  static constexpr Pixel kInitialC2 = kColour24Mask;
  bool Literals(base::ByteReader& in, PixelRows<Pixel>& out, uint32_t count, TwoColourHistory<Pixel>& history,
                CodecStatus& status) {
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t b0 = 0;
      if (!in.ReadU8(b0)) return false;
      out.Put(ReadColour24(in, b0, status));
    }
    TakeHistoryFromLastTwo(out, history);
    return true;
  }
};

// How codec 2's 32-bit delta forms move its counter, by DeltaForm.
constexpr DeltaWeights kDeltaCounter = {1, 2, -1, -2};

struct CachedCoder32 {
  using Pixel = uint32_t;
  static constexpr Pixel kInitialC1 = 0;
  static constexpr Pixel kInitialC2 = kColour24Mask;

  std::array<uint32_t, kColourCacheSize> cache = kInitialCache32;
  int32_t counter = kInitialCacheCounter;

  bool Literals(base::ByteReader& in, PixelRows<Pixel>& out, uint32_t count, TwoColourHistory<Pixel>& history,
                CodecStatus& status) {
    if (count == 0) return true;
    const bool cacheMode = CacheModeFor(counter);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t b = 0;
      if (!in.ReadU8(b)) return false;
      if (cacheMode) {
        out.Put(FromCache(in, b, status));
        continue;
      }
      const auto malformed = [&] { status = CodecStatus::kMalformed; };
      out.Put((out.Last() + ReadColourDelta(b, in, kDeltaCounter, counter, malformed)) & kColour24Mask);
    }
    TakeHistoryFromLastTwo(out, history);
    return true;
  }

  uint32_t FromCache(base::ByteReader& in, uint8_t b, CodecStatus& status) {
    if (b < kCacheExplicit) {
      const uint32_t pixel = cache[b];
      if (b & 1) std::swap(cache[b], cache[b - 1]);
      --counter;
      return pixel;
    }
    // The low seven bits of the first byte carry nothing: the colour is in the next three.
    uint8_t q0 = NextLiteralByte(in, status);
    const uint32_t pixel = ReadColour24(in, q0, status);
    InsertColour(cache, CacheSlot32(pixel), pixel);
    ++counter;
    return pixel;
  }
};

// The byte variant's control byte: bit 7 the run kind, bits 4-6 the literal count, bits 0-3 the run field.
constexpr uint8_t kByteCopyAbove = 0x80;
constexpr uint32_t kByteLiteralField = 7;
constexpr uint32_t kByteRunField = 15;

}  // namespace

CodecStatus DecodeByteRuns(std::span<const uint8_t> data, PixelRows<uint8_t>& out) {
  base::ByteReader in(data);
  CodecStatus status = CodecStatus::kOk;
  uint8_t control = 0;
  while (!out.Full() && in.ReadU8(control)) {
    uint64_t literals = (control >> 4) & kByteLiteralField;
    if (literals == kByteLiteralField) literals = ReadCountExtension(in, kByteLiteralField, status);
    uint64_t run = control & kByteRunField;
    if (run == kByteRunField) run = ReadCountExtension(in, kByteRunField, status);
    if (literals + run > out.Left()) break;
    std::span<const uint8_t> bytes;
    if (!in.ReadBytes(literals, bytes)) {
      for (uint8_t b : in.Rest()) out.Put(b);
      break;
    }
    for (uint8_t b : bytes) out.Put(b);
    if (control & kByteCopyAbove) {
      out.CopyAbove(run + 1);
    } else {
      out.Fill(run + 1, out.Last());
    }
  }
  out.ZeroRest();
  return status;
}

CodecStatus DecodeRuns8(std::span<const uint8_t> data, PixelRows<uint8_t>& out) {
  PlainCoder8 coder;
  return DecodeTwoColourRuns(data, out, coder);
}

CodecStatus DecodeRuns16(std::span<const uint8_t> data, PixelRows<uint16_t>& out, uint32_t codec) {
  if (codec == kCodecRunLengthCached) {
    CachedCoder16 coder;
    return DecodeTwoColourRuns(data, out, coder);
  }
  PlainCoder16 coder;
  return DecodeTwoColourRuns(data, out, coder);
}

CodecStatus DecodeRuns32(std::span<const uint8_t> data, PixelRows<uint32_t>& out, uint32_t codec) {
  if (codec == kCodecRunLengthCached) {
    CachedCoder32 coder;
    return DecodeTwoColourRuns(data, out, coder);
  }
  PlainCoder32 coder;
  return DecodeTwoColourRuns(data, out, coder);
}

}  // namespace ovn::gfx
