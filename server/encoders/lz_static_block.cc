/*
 * Codes a block as a bit stream against a trained LZ context that it only reads. At each position
 * the bytes before it pick a hash entry, whose check byte, predicted byte and window offset decide
 * between a plain literal, a missed prediction, a predicted byte and a match. The first four bytes
 * skip this and go out as literals.
 */
#include "server/encoders/lz_static_block.h"

#include <algorithm>

#include "display/codecs/lz_tokens.h"

namespace server {

using ovn::gfx::LzCodecContext;
using ovn::gfx::LzModel;
namespace lz = ovn::gfx::lz;

std::vector<uint8_t> LzEncodeStaticBlock(const LzCodecContext& context, std::span<const uint8_t> block) {
  if (!context.initialised || block.empty()) return {};
  // A literal costs at most 15 bits, and every other token less per byte.
  std::vector<uint8_t> out(block.size() * 2 + 8);
  lz::BitWriter bits(out.data(), out.size(), 0, 1);
  const auto modelFor = [&](uint8_t previous) -> const LzModel& {
    return context.models[previous % static_cast<uint32_t>(context.modelCount)];
  };
  const auto literal = [&](size_t i) { bits.Put(lz::LiteralCode(modelFor(i ? block[i - 1] : 0), block[i])); };

  const size_t n = block.size();
  size_t i = 0;
  for (; i < std::min<size_t>(n, 4); ++i) literal(i);
  while (i < n) {
    const uint8_t* p = block.data() + i;
    const uint32_t index = lz::HashBefore(p) & context.hashMask;
    const lz::HashEntry e{context.hashTable[index]};
    const uint8_t c = block[i];
    // Without a matching check byte there is no prediction, so the literal goes out with no flag
    // bit.
    if (context.checkTable[index] != p[-1]) {
      literal(i++);
      continue;
    }
    if (e.Byte() != c) {
      bits.Put({0, 1});
      literal(i++);
      continue;
    }
    // The same test as the decoder's: a prediction names a match when its byte is where it points.
    const bool inside = e.Offset() < context.WindowBufferSize() - lz::kHistoryBytes;
    const uint8_t* source = context.windowStart + e.Offset();
    if (!e.Valid() || !inside || *source != c) {
      bits.Put({1, 1});
      ++i;
      continue;
    }
    uint32_t length = 1;
    while (i + length < n && length < ovn::gfx::kLzMaxMatch && source + length <= context.windowEnd &&
           source[length] == block[i + length]) {
      ++length;
    }
    bits.Put({1, 1});
    bits.Put(lz::LengthCode(length));
    i += length;
    // The byte after a match goes straight out as a literal, with no lookup and no flag bit.
    if (i < n) literal(i++);
  }
  bits.Finish();
  out.resize(bits.Bytes());
  return out;
}

}  // namespace server
