#pragma once
// The pieces of the LZ byte codec's bit stream that its encoders and decoders share: the hash of the four bytes
// before a position, hash entries, the literal model's codes and updates, match length codes, and bit cursors
// that write and read least significant bit first.

#include <bit>
#include <cstdint>
#include <span>

#include "display/codecs/lz_codec.h"

namespace ovn::gfx::lz {

inline constexpr uint32_t kHistoryBytes = 5;     // zero bytes before the window's start
inline constexpr uint32_t kWindowSlack = 32783;  // past the window's end, for a call that starts just before it
inline constexpr uint32_t kEntryPositionMask = 0x7FFFFF;
inline constexpr uint32_t kEntryValid = 0x800000;
inline constexpr uint32_t kEntryByteShift = 24;
inline constexpr uint32_t kLargestHashSize = 1u << 24;  // 64 MiB of table: what a parameter header may ask for

inline constexpr uint8_t kHeaderMarker = 1;
inline constexpr uint16_t kHeaderFieldCount = 4;
inline constexpr uint32_t kHeaderBytes = 15;  // marker, u16 4, u32 windowSize, u32 hashSize, u32 blockLimit
inline constexpr uint32_t kSmallestOutput = 16;
inline constexpr uint32_t kMaxLengthZeros = 8;  // 511 has nine bits

inline constexpr uint8_t kGroupBase[kLzRankGroups] = {0, 1, 2, 4, 8, 16, 32, 64, 128};
inline constexpr uint8_t kGroupExtraBits[kLzRankGroups] = {0, 0, 1, 2, 3, 4, 5, 6, 7};

constexpr uint32_t GroupOfRank(uint32_t rank) {
  return static_cast<uint32_t>(std::bit_width(rank));
}

// The hash of the four bytes before p: ((b4 x 32 + b3) x 32 + b2) x 32 + b1, b1 being the byte just before.
inline uint32_t HashBefore(const uint8_t* p) {
  return ((uint32_t{p[-4]} * 32 + p[-3]) * 32 + p[-2]) * 32 + p[-1];
}

struct HashEntry {
  uint32_t raw;
  bool Valid() const { return raw & kEntryValid; }
  uint32_t Offset() const { return raw & kEntryPositionMask; }
  uint8_t Byte() const { return static_cast<uint8_t>(raw >> kEntryByteShift); }
};
inline uint32_t MakeEntry(uint8_t byte, uint32_t offset) {
  return uint32_t{byte} << kEntryByteShift | kEntryValid | (offset & kEntryPositionMask);
}

// A literal's code under a model without changing it: the group's code, then the rank's bits within the group.
struct Code {
  uint64_t bits = 0;
  uint32_t length = 0;
};
inline Code LiteralCode(const LzModel& model, uint8_t symbol) {
  const uint32_t rank = model.rankOfSymbol[symbol];
  const LzModel::GroupCode& group = model.code[GroupOfRank(rank)];
  return {uint64_t{rank & group.extraMask} << group.length | group.bits, group.total};
}

// Match lengths 1 to 511: with n the bit length of L, n - 1 zeros, a one, then the n - 1 low bits of L.
inline Code LengthCode(uint32_t length) {
  const uint32_t n = static_cast<uint32_t>(std::bit_width(length));
  const uint64_t low = length & ((1u << (n - 1)) - 1);
  return {(uint64_t{1} << (n - 1)) | low << n, 2 * n - 1};
}

void MakeFreshModel(LzModel& model, uint32_t period, std::array<uint8_t, 256>* decodeTable);
// Moves the model on after it coded symbol: a rebuild when its countdown has run out, then the symbol trades
// places with one of the group below.
void UpdateModel(LzModel& model, uint8_t symbol, uint32_t period, std::array<uint8_t, 256>* decodeTable);

// Writes codes from bit startBit of out on; bits that do not fit capacity are dropped and counted as overflow.
class BitWriter {
 public:
  BitWriter(uint8_t* out, size_t capacity, size_t startByte, uint32_t startBit)
      : out_(out), capacity_(capacity), written_(startByte), fill_(startBit) {}
  void Put(Code code) {
    pending_ |= code.bits << fill_;
    fill_ += code.length;
    while (fill_ >= 8) {
      Emit(static_cast<uint8_t>(pending_));
      pending_ >>= 8;
      fill_ -= 8;
    }
  }
  // Writes the last, partly filled byte.
  void Finish() {
    if (fill_ > 0) Emit(static_cast<uint8_t>(pending_));
    pending_ = 0;
    fill_ = 0;
  }
  size_t Bytes() const { return written_ + (fill_ > 0 ? 1 : 0); }
  // Whole 64-bit words of the output filled so far, counted from its first byte.
  size_t Words() const { return written_ / 8; }
  bool Overflowed() const { return overflowed_; }

 private:
  void Emit(uint8_t byte) {
    if (written_ < capacity_) {
      out_[written_] = byte;
    } else {
      overflowed_ = true;
    }
    ++written_;
  }

  uint8_t* out_;
  size_t capacity_;
  size_t written_;
  uint64_t pending_ = 0;
  uint32_t fill_;
  bool overflowed_ = false;
};

class BitReader {
 public:
  BitReader(std::span<const uint8_t> bytes, size_t startBit) : bytes_(bytes), bit_(startBit) {}
  // The next count bits (at most 16) as far as there are any, zeros beyond the end.
  uint32_t Peek(uint32_t count) const {
    const size_t byte = bit_ / 8;
    uint32_t window = 0;
    for (size_t i = 0; i < 4 && byte + i < bytes_.size(); ++i) window |= uint32_t{bytes_[byte + i]} << (8 * i);
    return (window >> (bit_ % 8)) & ((1u << count) - 1);
  }
  bool Take(uint32_t count, uint32_t& value) {
    if (bit_ + count > bytes_.size() * 8) return false;
    value = Peek(count);
    bit_ += count;
    return true;
  }
  size_t BytesUsed() const { return (bit_ + 7) / 8; }

 private:
  std::span<const uint8_t> bytes_;
  size_t bit_;
};

// Reads a literal under model through its lookup table; false when the input ends inside its code.
bool ReadLiteral(BitReader& in, const LzModel& model, const std::array<uint8_t, 256>& table, uint8_t& symbol);
// Reads a match length; nothing but false for input that ends or a code longer than 511 allows.
enum class LengthRead { kOk, kInputEnded, kCorrupt };
LengthRead ReadLength(BitReader& in, uint32_t& length);

}  // namespace ovn::gfx::lz
