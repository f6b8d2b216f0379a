#pragma once
// Static blocks of the LZ byte codec: a block coded against a context that the other end has trained to the same
// state, which neither end changes by coding it.

#include <cstdint>
#include <span>
#include <vector>

#include "display/codecs/lz_codec.h"

namespace server {

// The block's bits, for LzDecodeBlockToBuffer with the block's length. Empty when the context has no buffers.
std::vector<uint8_t> LzEncodeStaticBlock(const ovn::gfx::LzCodecContext& context, std::span<const uint8_t> block);

}  // namespace server
