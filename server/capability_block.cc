#include "server/capability_block.h"

#include <cassert>
#include <limits>

namespace server {

namespace {

constexpr uint16_t kHeaderLength = 4;

}  // namespace

CapabilityBlock& CapabilityBlock::Entry(uint16_t id, std::span<const uint8_t> payload) {
  assert(count_ < std::numeric_limits<uint8_t>::max() && payload.size() <= 0xFFFFu - kHeaderLength);
  ++count_;
  entries_.U16(static_cast<uint16_t>(kHeaderLength + payload.size())).U16(id).Bytes(payload);
  return *this;
}

CapabilityBlock& CapabilityBlock::Profile(uint32_t profile) {
  base::ByteWriter payload;
  payload.U32(profile);
  return Entry(capability::kProfile, payload.Data());
}

CapabilityBlock& CapabilityBlock::EndOfFrame() {
  return Entry(capability::kEndOfFrame, {});
}

std::vector<uint8_t> CapabilityBlock::Take() {
  base::ByteWriter block;
  block.U8(0).U8(count_).U16(kHeaderLength).Bytes(entries_.Data());
  count_ = 0;
  entries_.Clear();
  return block.Take();
}

}  // namespace server
