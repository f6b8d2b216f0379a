// Codec 8. Full colours keep their bit 0 in a bit stream behind the tokens, so a first pass walks the tokens
// without writing to find where that stream starts; it also rejects tokens that would overrun the picture before
// any pixel is written.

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
bool ReadTokenCount(base::ByteReader& in, uint32_t field, uint32_t maximum, uint64_t& count) {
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

TokenRead ReadToken(base::ByteReader& in, TokenCounts& token) {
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

// The bytes that follow the first byte of a delta literal.
constexpr size_t DeltaTail(uint8_t b) {
  if (b < kDeltaOneByte) return 1;
  if (b < kDeltaThreeBytes) return 0;
  if (b < kDeltaFourBytes) return 2;
  return 3;
}
constexpr int32_t DeltaBalance(uint8_t b) {
  if (b < kDeltaOneByte) return kBalanceDelta2;
  if (b < kDeltaThreeBytes) return kBalanceDelta1;
  if (b < kDeltaFourBytes) return kBalanceDelta3;
  return kBalanceDelta4;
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
    const bool cacheMode = balance <= kCacheModeBalance;
    uint64_t written = 0;
    while (written < token.literals) {
      uint8_t b = 0;
      if (!in.ReadU8(b)) return in.Position();
      if (cacheMode) {
        const CacheLiteral kind = ClassifyCacheLiteral(b);
        balance += CacheBalance(kind);
        in.Skip(kind == CacheLiteral::kFull ? 2 : kind == CacheLiteral::kGrey ? 1 : 0);
        written += kind == CacheLiteral::kPair ? 2 : 1;
      } else {
        balance += DeltaBalance(b);
        in.Skip(DeltaTail(b));
        ++written;
      }
    }
    covered += token.literals + token.run;
  }
  return in.Position();
}

class TwoDimensionalDecoder {
 public:
  TwoDimensionalDecoder(std::span<const uint8_t> data, size_t lowBitsAt, PixelRows<uint32_t>& out)
      : in_(data.first(lowBitsAt)), lowBits_(data.subspan(lowBitsAt)), out_(out) {}

  bool Run() {
    TokenCounts token;
    while (!out_.Full()) {
      const TokenRead read = ReadToken(in_, token);
      if (read != TokenRead::kOk) {
        malformed_ = true;
        break;
      }
      if (!Literals(token.literals)) break;
      if (token.copyAbove) {
        out_.CopyAbove(token.run);
        current_ = out_.Last();
      } else {
        out_.Fill(token.run, current_);
      }
    }
    out_.ZeroRest();
    return !malformed_;
  }

 private:
  bool Literals(uint64_t count) {
    const bool cacheMode = balance_ <= kCacheModeBalance;
    bool first = true;
    bool afterPair = false;
    uint64_t written = 0;
    while (written < count) {
      uint8_t b = 0;
      if (!in_.ReadU8(b)) {
        malformed_ = true;
        return false;
      }
      if (!cacheMode) {
        const uint32_t delta = DeltaFrom(b);
        current_ = (current_ + delta) & kWhite;
        out_.Put(current_);
        ++written;
        continue;
      }
      const CacheLiteral kind = ClassifyCacheLiteral(b);
      balance_ += CacheBalance(kind);
      if (kind == CacheLiteral::kPair) {
        if (count - written < 2) malformed_ = true;
        const uint32_t index = (b >> 2) - 1;
        ColorPair pair;
        if (index < kColorPairTableSize) {
          pair = pairs_[index];
        } else {
          malformed_ = true;
        }
        if (!first && !afterPair) pairs_[PairSlot(current_, pair.first)] = {current_, pair.first};
        out_.Put(pair.first);
        out_.Put(pair.second);
        current_ = pair.second;
        written += 2;
        afterPair = true;
      } else {
        const uint32_t colour = CacheColour(kind, b);
        if (!first && !afterPair) pairs_[PairSlot(current_, colour)] = {current_, colour};
        out_.Put(colour);
        current_ = colour;
        ++written;
        afterPair = false;
      }
      first = false;
    }
    return true;
  }

  uint32_t NextByte() {
    uint8_t value = 0;
    if (!in_.ReadU8(value)) malformed_ = true;
    return value;
  }

  uint32_t CacheColour(CacheLiteral kind, uint8_t b) {
    switch (kind) {
      case CacheLiteral::kBlack:
        return 0;
      case CacheLiteral::kWhite:
        return kWhite;
      case CacheLiteral::kGrey: {
        const uint32_t grey = NextByte() * kGreyMultiplier;
        colours_[ColorSlot(grey)] = grey;
        return grey;
      }
      case CacheLiteral::kFull: {
        const uint32_t low = (b & ~uint32_t{kLiteralFullMarker}) | lowBits_.Next(malformed_);
        const uint32_t d1 = NextByte();
        const uint32_t d2 = NextByte();
        const uint32_t colour = d2 << 16 | d1 << 8 | low;
        colours_[ColorSlot(colour)] = colour;
        return colour;
      }
      case CacheLiteral::kColour: {
        const uint32_t index = b >> 2;
        if (index < kColorPairTableSize) return colours_[index];
        malformed_ = true;  // index 62 names no entry
        return 0;
      }
      case CacheLiteral::kPair:
        break;
    }
    return 0;
  }

  uint32_t DeltaFrom(uint8_t b) {
    balance_ += DeltaBalance(b);
    uint32_t red, green, blue;
    if (b < kDeltaOneByte) {
      const uint32_t n = NextByte();
      blue = b & 31;
      green = (n & 7) | ((b >> 2) & 0x18);
      red = n >> 3;
    } else if (b < kDeltaThreeBytes) {
      blue = b & 3;
      green = (b >> 2) & 3;
      red = (b >> 4) & 3;
    } else if (b < kDeltaFourBytes) {
      const uint32_t d1 = NextByte();
      const uint32_t d2 = NextByte();
      green = d1 >> 1;
      red = d2 >> 1;
      blue = ((uint32_t{b} << 2) | ((d2 & 1) << 1) | (d1 & 1)) & 0xFF;
    } else {
      blue = NextByte();
      green = NextByte();
      red = NextByte();
    }
    return ZigzagDecode8(red) << 16 | ZigzagDecode8(green) << 8 | ZigzagDecode8(blue);
  }

  base::ByteReader in_;
  LowBitStream lowBits_;
  PixelRows<uint32_t>& out_;
  ColorTable61 colours_ = kInitialColorTable;
  PairTable61 pairs_ = kInitialPairTable;
  uint32_t current_ = 0;
  int32_t balance_ = kInitialBalance;
  bool malformed_ = false;
};

}  // namespace

CodecStatus DecodeTwoDimensional(std::span<const uint8_t> data, PixelRows<uint32_t>& out) {
  const std::optional<size_t> lowBitsAt = FindLowBits(data, out.Count());
  if (!lowBitsAt) {
    out.ZeroRest();
    return CodecStatus::kMalformed;
  }
  TwoDimensionalDecoder decoder(data, *lowBitsAt, out);
  return decoder.Run() ? CodecStatus::kOk : CodecStatus::kMalformed;
}

}  // namespace ovn::gfx
