#pragma once
// Reads a test stream file into memory as compressed packets, checking that it holds a stream of the expected
// codec and picture size.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVPacket;

namespace ovn::gfx::decoder {

struct PacketFree {
  void operator()(AVPacket* packet) const;
};
using OwnedPacket = std::unique_ptr<AVPacket, PacketFree>;
using PacketList = std::vector<OwnedPacket>;

class VideoStreamReader {
 public:
  // False, with a message to the error log, when the file is missing, unreadable or not of that codec; false
  // without one when its size differs. A read that fails part-way keeps the packets read so far.
  static bool ParseStream(const std::string& path, uint32_t codecType, uint32_t width, uint32_t height,
                          PacketList& packets);
};

// The packet's bytes.
const uint8_t* PacketData(const AVPacket& packet);
uint32_t PacketSize(const AVPacket& packet);

std::string AvErrorText(int code);

}  // namespace ovn::gfx::decoder
