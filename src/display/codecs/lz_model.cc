// The literal model of the LZ byte codec: nine rank groups whose codes are rebuilt from their frequencies every
// period literals, and ranks that move a coded symbol one group up.

#include <array>

#include "display/codecs/lz_tokens.h"

namespace ovn::gfx::lz {
namespace {

constexpr uint8_t kFreshSwapPointer[kLzRankGroups] = {0, 0, 1, 2, 4, 8, 16, 32, 64};
constexpr uint16_t kFreshFrequency[kLzRankGroups] = {1, 1, 2, 4, 8, 16, 32, 64, 128};
// Nine leaves and the seven nodes above them; the last two nodes stay without a parent.
constexpr int kNodes = 2 * kLzRankGroups - 2;
constexpr int kNoParent = -1;

// Huffman codes for the nine groups. Ties are broken by the order of a list that keeps its elements by weight:
// a new one goes in front when it weighs no more than the first, at the end when it weighs at least the last,
// else before the first that weighs at least as much.
class CodeTree {
 public:
  explicit CodeTree(const std::array<uint16_t, kLzRankGroups>& frequency) {
    for (int g = 0; g < kLzRankGroups; ++g) {
      weight_[g] = frequency[g];
      Insert(g);
    }
    for (int node = kLzRankGroups; node < kNodes; ++node) {
      const int a = TakeFirst();
      const int b = TakeFirst();
      Attach(a, node, 0);
      Attach(b, node, 1);
      weight_[node] = weight_[a] + weight_[b];
      Insert(node);
    }
    // The last two have no parent: their bits begin the codes.
    bit_[list_[0]] = 0;
    bit_[list_[1]] = 1;
  }

  LzModel::GroupCode CodeOf(int group) const {
    uint32_t length = 0;
    uint32_t bits = 0;
    for (int node = group; node != kNoParent; node = parent_[node]) {
      bits = bits << 1 | bit_[node];
      ++length;
    }
    const uint8_t extraMask = static_cast<uint8_t>((1u << kGroupExtraBits[group]) - 1);
    return {static_cast<uint8_t>(length), static_cast<uint8_t>(bits), extraMask,
            static_cast<uint8_t>(length + kGroupExtraBits[group])};
  }

 private:
  void Insert(int node) {
    const uint32_t w = weight_[node];
    int at = size_;
    if (size_ == 0 || w <= weight_[list_[0]]) {
      at = 0;
    } else if (w < weight_[list_[size_ - 1]]) {
      at = 0;
      while (weight_[list_[at]] < w) ++at;
    }
    for (int i = size_; i > at; --i) list_[i] = list_[i - 1];
    list_[at] = node;
    ++size_;
  }
  int TakeFirst() {
    const int node = list_[0];
    for (int i = 1; i < size_; ++i) list_[i - 1] = list_[i];
    --size_;
    return node;
  }
  void Attach(int child, int parent, uint8_t bit) {
    parent_[child] = parent;
    bit_[child] = bit;
  }

  std::array<uint32_t, kNodes> weight_{};
  std::array<int, kNodes> parent_ = [] {
    std::array<int, kNodes> none{};
    none.fill(kNoParent);
    return none;
  }();
  std::array<uint8_t, kNodes> bit_{};
  std::array<int, kNodes> list_{};
  int size_ = 0;
};

// CodeOf walks from the leaf up, so the leaf's bit ends up highest: the top node's bit comes first in the stream.
void Rebuild(LzModel& model, uint32_t period, std::array<uint8_t, 256>* decodeTable) {
  const CodeTree tree(model.frequency);
  for (int g = 0; g < kLzRankGroups; ++g) model.code[g] = tree.CodeOf(g);
  if (decodeTable) {
    for (uint32_t x = 0; x < 256; ++x) {
      for (int g = 0; g < kLzRankGroups; ++g) {
        const LzModel::GroupCode& code = model.code[g];
        if ((x & ((1u << code.length) - 1)) == code.bits) {
          (*decodeTable)[x] = static_cast<uint8_t>(code.length << 4 | g);
          break;
        }
      }
    }
  }
  for (uint16_t& f : model.frequency) f = static_cast<uint16_t>((f >> 1) + 1);
  model.countdown = static_cast<uint16_t>(period);
}

// The rank after p within p's group, wrapping to the group's first; ranks 0 and 1 are groups of their own.
constexpr uint8_t NextInGroup(uint8_t p) {
  if (p <= 1) return p;
  const uint32_t group = GroupOfRank(p);
  const uint32_t next = p + 1u;
  return static_cast<uint8_t>(GroupOfRank(next) == group ? next : kGroupBase[group]);
}

}  // namespace

void MakeFreshModel(LzModel& model, uint32_t period, std::array<uint8_t, 256>* decodeTable) {
  for (uint32_t i = 0; i < 256; ++i) {
    model.symbolOfRank[i] = static_cast<uint8_t>(i);
    model.rankOfSymbol[i] = static_cast<uint8_t>(i);
  }
  std::copy(std::begin(kFreshSwapPointer), std::end(kFreshSwapPointer), model.swapPointer.begin());
  std::copy(std::begin(kFreshFrequency), std::end(kFreshFrequency), model.frequency.begin());
  Rebuild(model, period, decodeTable);
}

void UpdateModel(LzModel& model, uint8_t symbol, uint32_t period, std::array<uint8_t, 256>* decodeTable) {
  if (model.countdown == 0) {
    Rebuild(model, period, decodeTable);
  } else {
    --model.countdown;
  }
  const uint8_t rank = model.rankOfSymbol[symbol];
  const uint32_t group = GroupOfRank(rank);
  ++model.frequency[group];
  const uint8_t p = model.swapPointer[group];
  model.swapPointer[group] = NextInGroup(p);
  const uint8_t other = model.symbolOfRank[p];
  model.rankOfSymbol[other] = rank;
  model.rankOfSymbol[symbol] = p;
  model.symbolOfRank[p] = symbol;
  model.symbolOfRank[rank] = other;
}

bool ReadLiteral(BitReader& in, const LzModel& model, const std::array<uint8_t, 256>& table, uint8_t& symbol) {
  const uint8_t entry = table[in.Peek(8)];
  const uint32_t length = entry >> 4;
  const uint32_t group = entry & 0x0F;
  uint32_t code = 0;
  uint32_t extra = 0;
  if (length == 0 || !in.Take(length, code) || !in.Take(kGroupExtraBits[group], extra)) return false;
  symbol = model.symbolOfRank[kGroupBase[group] + extra];
  return true;
}

LengthRead ReadLength(BitReader& in, uint32_t& length) {
  uint32_t zeros = 0;
  uint32_t bit = 0;
  for (;;) {
    if (!in.Take(1, bit)) return LengthRead::kInputEnded;
    if (bit) break;
    if (++zeros > kMaxLengthZeros) return LengthRead::kCorrupt;
  }
  uint32_t low = 0;
  if (!in.Take(zeros, low)) return LengthRead::kInputEnded;
  length = 1u << zeros | low;
  return LengthRead::kOk;
}

}  // namespace ovn::gfx::lz
