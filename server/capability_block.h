#pragma once
// The server's capabilities in a version-3 INIT: one block [u8 more blocks = 0][u8 entry count][u16 header length 4],
// then entries [u16 length, counting its 4 header bytes][u16 id][payload].
//
//   InitParams init{.version = 3, .capabilities = CapabilityBlock().Profile(1).EndOfFrame().Take()};

#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_writer.h"

namespace server {

// Ids of the capabilities that the server's writers announce.
namespace capability {
inline constexpr uint16_t kEndOfFrame = 14;
inline constexpr uint16_t kProfile = 23;
}  // namespace capability

class CapabilityBlock {
 public:
  CapabilityBlock& Entry(uint16_t id, std::span<const uint8_t> payload);
  // A non-zero profile lets local processes read the session's surfaces.
  CapabilityBlock& Profile(uint32_t profile);
  CapabilityBlock& EndOfFrame();

  std::vector<uint8_t> Take();

 private:
  uint8_t count_ = 0;
  base::ByteWriter entries_;
};

}  // namespace server
