#include "display/codecs/capture_compressor.h"

#include <cstring>

#include "display/codecs/colour_pair_tables.h"
#include "display/codecs/two_dimensional_format.h"

namespace ovn::gfx {
namespace {

constexpr uint32_t kPixelBytes = 3;
constexpr uint32_t kColourMask = 0xFFFFFF;

// The strip's pixels by index, and the two guard pixels that stand behind it: the last pixel again, then one that
// differs from it and from the pixel above it, so that every run ends at the first guard at the latest. The row
// above the strip reads as zero. Nothing outside the strip is read.
class StripPixels {
 public:
  StripPixels(std::span<const uint8_t> strip, uint32_t stride)
      : strip_(strip), count_(strip.size() / kPixelBytes), stride_(stride) {
    guard1_ = count_ ? At(count_ - 1) : 0;
    guard2_ = (guard1_ + 1) & kColourMask;
    if (guard2_ == Above(count_ + 1)) guard2_ = (guard2_ + 1) & kColourMask;
  }

  size_t Count() const { return count_; }

  uint32_t At(size_t i) const {
    if (i < count_) [[likely]]
      return Load(i * kPixelBytes);
    return i == count_ ? guard1_ : guard2_;
  }

  uint32_t Above(size_t i) const {
    const size_t offset = i * kPixelBytes;
    if (i < count_ && offset >= stride_) [[likely]]
      return Load(offset - stride_);
    return AboveAtTheEdges(i);
  }

 private:
  // The first row, whose pixels above are the zero row, and the guards, whose pixels above may be guards too.
  [[gnu::noinline]] uint32_t AboveAtTheEdges(size_t i) const {
    const int64_t offset = static_cast<int64_t>(i * kPixelBytes) - static_cast<int64_t>(stride_);
    return Byte(offset) | Byte(offset + 1) << 8 | Byte(offset + 2) << 16;
  }

  uint32_t Load(size_t offset) const {
    return strip_[offset] | uint32_t{strip_[offset + 1]} << 8 | uint32_t{strip_[offset + 2]} << 16;
  }
  uint32_t Byte(int64_t offset) const {
    if (offset < 0) return 0;
    const auto at = static_cast<uint64_t>(offset);
    const uint64_t end = count_ * kPixelBytes;
    if (at < end) return strip_[at];
    const uint32_t guard = at < end + kPixelBytes ? guard1_ : guard2_;
    return (guard >> (8 * ((at - end) % kPixelBytes))) & 0xFF;
  }

  std::span<const uint8_t> strip_;
  size_t count_;
  size_t stride_;
  uint32_t guard1_ = 0;
  uint32_t guard2_ = 0;
};

// The main stream, bounded by the output; once a byte does not fit, the compression has failed.
class MainStream {
 public:
  explicit MainStream(std::span<uint8_t> output) : output_(output) {}
  void Byte(uint32_t value) {
    if (size_ < output_.size()) {
      output_[size_] = static_cast<uint8_t>(value);
    } else {
      overflowed_ = true;
    }
    ++size_;
  }
  void Extension(uint64_t value) {
    if (value < kExtensionWider8) return Byte(static_cast<uint32_t>(value));
    Byte(kExtensionWider8);
    if (value < kExtensionWider16) return Little(value, 2);
    Little(kExtensionWider16, 2);
    Little(value, 4);
  }
  size_t Size() const { return size_; }
  bool Overflowed() const { return overflowed_; }

 private:
  void Little(uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(static_cast<uint32_t>(value >> (8 * i)));
  }

  std::span<uint8_t> output_;
  size_t size_ = 0;
  bool overflowed_ = false;
};

class LowBits {
 public:
  explicit LowBits(std::vector<uint8_t>& bytes) : bytes_(bytes) { bytes_.clear(); }
  void Push(uint32_t bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(bit << (count_ % 8));
    ++count_;
  }

 private:
  std::vector<uint8_t>& bytes_;
  size_t count_ = 0;
};

struct Token {
  size_t literalStart = 0;
  uint64_t literals = 0;
  uint64_t run = 0;
  bool copyAbove = false;
};

class CaptureCompressor {
 public:
  CaptureCompressor(const StripPixels& pixels, MainStream& main, LowBits& lowBits)
      : pixels_(pixels), main_(main), lowBits_(lowBits) {}

  void Run() {
    size_t p = 0;
    while (p < pixels_.Count()) {
      const Token token = Scan(p);
      WriteHeader(token);
      WriteLiterals(token);
      p = token.literalStart + token.literals + token.run;
    }
  }

 private:
  // Literals up to the first pixel that repeats the last one or equals the pixel above, then the longer run.
  Token Scan(size_t p) {
    Token token{p};
    for (;;) {
      const uint32_t pixel = pixels_.At(p);
      if (pixel == last_) {
        TakeRepeatRun(p, token);
        break;
      }
      if (pixel == pixels_.Above(p)) {
        token.run = CopyRunEnd(p) - p;
        token.copyAbove = true;
        last_ = pixels_.At(p + token.run - 1);
        break;
      }
      last_ = pixel;
      ++p;
    }
    token.literals = p - token.literalStart;
    return token;
  }

  size_t CopyRunEnd(size_t from) const {
    while (pixels_.At(from) == pixels_.Above(from)) ++from;
    return from;
  }

  void TakeRepeatRun(size_t s, Token& token) {
    size_t e = s;
    while (pixels_.At(e) == last_) ++e;
    if (pixels_.At(s) == pixels_.Above(s) && pixels_.At(e) == pixels_.Above(e)) {
      const size_t copyEnd = CopyRunEnd(s + 1);
      if (copyEnd > e) {
        token.run = copyEnd - s;
        token.copyAbove = true;
        last_ = pixels_.At(copyEnd - 1);
        return;
      }
    }
    token.run = e - s;
  }

  void WriteHeader(const Token& token) {
    const uint32_t f = token.copyAbove ? kTokenCopyAbove : 0;
    const bool longLiterals = token.literals >= kTokenLiteralField;
    const bool longRun = token.run > kTokenRunField;
    const uint64_t literalField = longLiterals ? kTokenLiteralField : token.literals;
    const uint64_t runField = longRun ? kTokenRunField : token.run - 1;
    main_.Byte(static_cast<uint32_t>(runField << kTokenRunShift | literalField << kTokenLiteralShift | f));
    if (longLiterals) main_.Extension(token.literals - kTokenLiteralField);
    if (longRun) main_.Extension(token.run - 1 - kTokenRunField);
  }

  void WriteLiterals(const Token& token) {
    if (token.literals == 0) return;
    const size_t end = token.literalStart + token.literals;
    if (balance_ <= kCacheModeBalance) {
      for (size_t k = token.literalStart; k < end;) k += CacheLiteral(k, end);
    } else {
      for (size_t k = token.literalStart; k < end; ++k) DeltaLiteral(pixels_.At(k), k ? pixels_.At(k - 1) : 0);
    }
  }

  // Codes the literal at k, with the next one when the pair table holds both; answers the pixels taken.
  size_t CacheLiteral(size_t k, size_t end) {
    const uint32_t c = pixels_.At(k);
    if (k + 1 < end) {
      const ColorPair pair{c, pixels_.At(k + 1)};
      const uint32_t slot = PairSlot(pair.first, pair.second);
      if (pairs_[slot] == pair) {
        main_.Byte((slot + 1) << 2);
        balance_ += kBalancePairHit;
        return 2;
      }
      pairs_[slot] = pair;
    }
    if (c == 0) {
      main_.Byte(kLiteralBlack);
      balance_ += kBalanceBlack;
    } else if (c == kWhite) {
      main_.Byte(kLiteralWhite);
      balance_ += kBalanceWhite;
    } else if (const uint32_t slot = ColorSlot(c); colours_[slot] == c) {
      main_.Byte(slot << 2 | kLiteralColourTag);
      balance_ += kBalanceColourHit;
    } else {
      colours_[slot] = c;
      const uint32_t b0 = c & 0xFF, b1 = (c >> 8) & 0xFF, b2 = c >> 16;
      if (b0 == b1 && b1 == b2) {
        main_.Byte(kLiteralGrey);
        main_.Byte(b0);
        balance_ += kBalanceGrey;
      } else {
        main_.Byte(b0 | kLiteralFullMarker);
        main_.Byte(b1);
        main_.Byte(b2);
        lowBits_.Push(b0 & 1);
        balance_ += kBalanceFull;
      }
    }
    return 1;
  }

  void DeltaLiteral(uint32_t pixel, uint32_t previous) {
    const DeltaForm form = WriteColourDelta(previous, pixel, [&](uint32_t byte) { main_.Byte(byte); });
    balance_ += kDeltaBalance[static_cast<int>(form)];
  }

  const StripPixels& pixels_;
  MainStream& main_;
  LowBits& lowBits_;
  ColorTable61 colours_ = kInitialColorTable;
  PairTable61 pairs_ = kInitialPairTable;
  uint32_t last_ = 0;
  int32_t balance_ = kInitialBalance;
};

}  // namespace

uint32_t LzCompressCapture(std::vector<uint8_t>& lowBits, std::span<const uint8_t> strip, uint32_t stride,
                           std::span<uint8_t> output) {
  // The pixel above must lie before the pixel itself.
  if (stride < kPixelBytes) return 0;
  const StripPixels pixels(strip, stride);
  MainStream main(output);
  LowBits bits(lowBits);
  CaptureCompressor(pixels, main, bits).Run();
  const size_t total = main.Size() + lowBits.size();
  if (main.Overflowed() || total > output.size() || total > UINT32_MAX) return 0;
  if (!lowBits.empty()) std::memcpy(output.data() + main.Size(), lowBits.data(), lowBits.size());
  return static_cast<uint32_t>(total);
}

}  // namespace ovn::gfx
