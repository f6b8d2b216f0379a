// Codec 8. Full colours keep their bit 0 in a bit stream behind the tokens, so a first pass walks the tokens
// without writing to find where that stream starts; it also rejects tokens that would overrun the picture before
// any pixel is written.

#include <array>
#include <cstring>
#include <optional>

#include "base/byte_reader.h"
#include "display/codecs/colour_pair_tables.h"
#include "display/codecs/run_length_variants.h"
#include "display/codecs/two_dimensional_format.h"

namespace ovn::gfx {
namespace {

// Bits taken least significant first, a byte at a time; bits past the end read as 0 and mark the data malformed.
class LowBitStream {
 public:
  explicit LowBitStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint32_t Next(bool& malformed) {
    const size_t byte = taken_ / 8;
    if (byte >= bytes_.size()) {
      malformed = true;
      return 0;
    }
    const uint32_t bit = (bytes_[byte] >> (taken_ % 8)) & 1;
    ++taken_;
    return bit;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t taken_ = 0;
};

// A count field plus its extension; false when the extension is cut short.
[[gnu::always_inline]] inline bool ReadTokenCount(base::ByteReader& in, uint32_t field, uint32_t maximum,
                                                  uint64_t& count) {
  count = field;
  if (field != maximum) return true;
  uint8_t e = 0;
  if (!in.ReadU8(e)) return false;
  if (e != kExtensionWider8) {
    count += e;
    return true;
  }
  uint16_t v = 0;
  if (!in.ReadU16(v)) return false;
  if (v != kExtensionWider16) {
    count += v;
    return true;
  }
  uint32_t wide = 0;
  if (!in.ReadU32(wide)) return false;
  count += wide;
  return true;
}

struct TokenCounts {
  uint64_t literals = 0;
  uint64_t run = 0;  // pixels, at least 1
  bool copyAbove = false;
};

enum class TokenRead { kOk, kEnd, kMalformed };

[[gnu::always_inline]] inline TokenRead ReadToken(base::ByteReader& in, TokenCounts& token) {
  uint8_t header = 0;
  if (!in.ReadU8(header)) return TokenRead::kEnd;
  uint64_t runField = 0;
  if (!ReadTokenCount(in, (header >> kTokenLiteralShift) & kTokenLiteralField, kTokenLiteralField, token.literals) ||
      !ReadTokenCount(in, header >> kTokenRunShift, kTokenRunField, runField)) {
    return TokenRead::kMalformed;
  }
  token.run = runField + 1;
  token.copyAbove = (header & kTokenCopyAbove) != 0;
  return TokenRead::kOk;
}

// What a cache-mode literal byte is.
enum class CacheLiteral { kFull, kBlack, kWhite, kGrey, kColour, kPair };
constexpr CacheLiteral ClassifyCacheLiteral(uint8_t b) {
  if (b & kLiteralFullMarker) return CacheLiteral::kFull;
  if ((b & kLiteralIndexMask) == kLiteralColourTag) {
    const uint32_t index = b >> 2;
    if (index == kLiteralIndexWhite) return CacheLiteral::kWhite;
    if (index == kLiteralIndexGrey) return CacheLiteral::kGrey;
    return CacheLiteral::kColour;
  }
  return b == kLiteralBlack ? CacheLiteral::kBlack : CacheLiteral::kPair;
}
constexpr int32_t CacheBalance(CacheLiteral kind) {
  switch (kind) {
    case CacheLiteral::kFull:
      return kBalanceFull;
    case CacheLiteral::kBlack:
      return kBalanceBlack;
    case CacheLiteral::kWhite:
      return kBalanceWhite;
    case CacheLiteral::kGrey:
      return kBalanceGrey;
    case CacheLiteral::kColour:
      return kBalanceColourHit;
    case CacheLiteral::kPair:
      return kBalancePairHit;
  }
  return 0;
}

// What the first pass needs of a literal byte: the bytes that follow it, the pixels it gives, and how it moves the
// balance. One table for each mode, so that the walk over the literals does not branch on what they are.
struct LiteralShape {
  uint8_t tail = 0;
  uint8_t pixels = 0;
  int8_t balance = 0;
};
using LiteralShapes = std::array<LiteralShape, 256>;
// A full colour: the literal byte and two more.
constexpr size_t kLongestCacheLiteral = 3;

constexpr LiteralShapes kCacheLiteralShapes = [] {
  LiteralShapes shapes{};
  for (uint32_t b = 0; b < shapes.size(); ++b) {
    const CacheLiteral kind = ClassifyCacheLiteral(static_cast<uint8_t>(b));
    shapes[b] = {static_cast<uint8_t>(kind == CacheLiteral::kFull   ? 2
                                      : kind == CacheLiteral::kGrey ? 1
                                                                    : 0),
                 static_cast<uint8_t>(kind == CacheLiteral::kPair ? 2 : 1), static_cast<int8_t>(CacheBalance(kind))};
  }
  return shapes;
}();

constexpr LiteralShapes kDeltaLiteralShapes = [] {
  LiteralShapes shapes{};
  for (uint32_t b = 0; b < shapes.size(); ++b) {
    const DeltaForm form = DeltaFormOf(b);
    shapes[b] = {static_cast<uint8_t>(DeltaTail(form)), 1, static_cast<int8_t>(kDeltaBalance[static_cast<int>(form)])};
  }
  return shapes;
}();

// Walks the tokens as the decoder will, without writing. Answers where the low-bit stream begins, or nothing when
// a token covers more pixels than are left.
std::optional<size_t> FindLowBits(std::span<const uint8_t> data, uint64_t pixels) {
  base::ByteReader in(data);
  int32_t balance = kInitialBalance;
  uint64_t covered = 0;
  while (covered < pixels) {
    TokenCounts token;
    const TokenRead read = ReadToken(in, token);
    if (read == TokenRead::kEnd) break;
    if (read == TokenRead::kMalformed || token.literals + token.run - 1 > pixels - covered) return std::nullopt;
    const LiteralShapes& shapes = balance <= kCacheModeBalance ? kCacheLiteralShapes : kDeltaLiteralShapes;
    // The literals are walked by index over the bytes, each checked against the end; a tail that is cut short is
    // not skipped, and the bytes after the literal byte are read as literals of their own.
    size_t at = in.Position();
    const size_t end = data.size();
    uint64_t written = 0;
    // While the longest literal would fit, nothing is checked a literal: a delta's first byte says how far the next
    // one is, and a cache literal's shape.
    if (&shapes == &kDeltaLiteralShapes) {
      while (written < token.literals && end - at >= kLongestColourDelta) {
        const uint32_t first = data[at];
        balance += kDeltaBalance[static_cast<int>(DeltaFormOfFirst(first))];
        at += 1 + DeltaTailOfFirst(first);
        ++written;
      }
    } else {
      while (written < token.literals && end - at >= kLongestCacheLiteral) {
        const LiteralShape shape = shapes[data[at]];
        balance += shape.balance;
        at += 1 + shape.tail;
        written += shape.pixels;
      }
    }
    while (written < token.literals) {
      if (at == end) return end;
      const LiteralShape shape = shapes[data[at++]];
      balance += shape.balance;
      if (end - at >= shape.tail) at += shape.tail;
      written += shape.pixels;
    }
    in.Seek(at);
    covered += token.literals + token.run;
  }
  return in.Position();
}

// Full colours, greys and pairs update the tables as the compressor did when it chose them.
class Tables {
 public:
  uint32_t Colour(uint32_t index, bool& malformed) const {
    if (index < kColorPairTableSize) return colours_[index];
    malformed = true;  // index 62 names no entry
    return 0;
  }
  ColorPair Pair(uint32_t index, bool& malformed) const {
    if (index < kColorPairTableSize) return pairs_[index];
    malformed = true;  // 61 and 62 name no pair
    return {};
  }
  void StoreColour(uint32_t colour) { colours_[ColorSlot(colour)] = colour; }
  void StorePair(uint32_t first, uint32_t second) { pairs_[PairSlot(first, second)] = {first, second}; }

 private:
  ColorTable61 colours_ = kInitialColorTable;
  PairTable61 pairs_ = kInitialPairTable;
};

// The second pass. Its state lives in locals so that the pixel stores, which may alias anything, do not force it
// through memory.
bool DecodeTokens(std::span<const uint8_t> tokens, std::span<const uint8_t> lowBitBytes, PixelRows<uint32_t>& rows) {
  PixelRows<uint32_t> out = rows;
  base::ByteReader in(tokens);
  LowBitStream lowBits(lowBitBytes);
  Tables tables;
  uint32_t current = 0;
  int32_t balance = kInitialBalance;
  bool malformed = false;
  const auto next = [&]() -> uint32_t {
    uint8_t value = 0;
    if (!in.ReadU8(value)) malformed = true;
    return value;
  };
  const auto put = [&](uint8_t* at, uint32_t pixel) { std::memcpy(at, &pixel, sizeof pixel); };

  TokenCounts token;
  while (!out.Full()) {
    if (ReadToken(in, token) != TokenRead::kOk) {
      malformed = true;
      break;
    }
    // The first pass saw that the literals and the run fit, the run passing the end by one pixel at most.
    uint8_t* at = out.WritePointer();
    uint64_t written = 0;
    if (balance > kCacheModeBalance) {
      for (; written < token.literals; ++written) {
        uint8_t b = 0;
        if (!in.ReadU8(b)) break;
        current = (current + ReadColourDelta(b, in, kDeltaBalance, balance, [&] { malformed = true; })) & kWhite;
        put(at + 4 * written, current);
      }
    } else {
      bool pairAllowed = false;  // neither the first literal nor one after a pair stores a pair
      while (written < token.literals) {
        uint8_t b = 0;
        if (!in.ReadU8(b)) break;
        const CacheLiteral kind = ClassifyCacheLiteral(b);
        balance += CacheBalance(kind);
        if (kind == CacheLiteral::kPair) {
          if (token.literals - written < 2) {
            malformed = true;
            break;
          }
          const ColorPair pair = tables.Pair((b >> 2) - 1, malformed);
          if (pairAllowed) tables.StorePair(current, pair.first);
          put(at + 4 * written, pair.first);
          put(at + 4 * written + 4, pair.second);
          current = pair.second;
          written += 2;
          pairAllowed = false;
          continue;
        }
        uint32_t colour = 0;
        switch (kind) {
          case CacheLiteral::kBlack:
            break;
          case CacheLiteral::kWhite:
            colour = kWhite;
            break;
          case CacheLiteral::kGrey:
            colour = next() * kGreyMultiplier;
            tables.StoreColour(colour);
            break;
          case CacheLiteral::kFull: {
            const uint32_t low = (b & ~uint32_t{kLiteralFullMarker}) | lowBits.Next(malformed);
            const uint32_t d1 = next();
            const uint32_t d2 = next();
            colour = d2 << 16 | d1 << 8 | low;
            tables.StoreColour(colour);
            break;
          }
          case CacheLiteral::kColour:
            colour = tables.Colour(b >> 2, malformed);
            break;
          case CacheLiteral::kPair:
            break;
        }
        if (pairAllowed) tables.StorePair(current, colour);
        put(at + 4 * written, colour);
        current = colour;
        ++written;
        pairAllowed = true;
      }
    }
    out.Advance(written);
    if (written < token.literals) {
      malformed = true;
      break;
    }
    if (token.copyAbove) {
      out.CopyAbove(token.run);
      current = out.Last();
    } else {
      out.Fill(token.run, current);
    }
  }
  out.ZeroRest();
  rows = out;
  return !malformed;
}

}  // namespace

CodecStatus DecodeTwoDimensional(std::span<const uint8_t> data, PixelRows<uint32_t>& out) {
  const std::optional<size_t> lowBitsAt = FindLowBits(data, out.Count());
  if (!lowBitsAt) {
    out.ZeroRest();
    return CodecStatus::kMalformed;
  }
  return DecodeTokens(data.first(*lowBitsAt), data.subspan(*lowBitsAt), out) ? CodecStatus::kOk
                                                                             : CodecStatus::kMalformed;
}

}  // namespace ovn::gfx
