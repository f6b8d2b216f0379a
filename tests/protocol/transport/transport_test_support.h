#pragma once
// Commands and packets of the lossy path, pings and captures, written and read as the server does.

#include <cstdint>
#include <vector>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/geometry.h"
#include "driver/driver_fixture.h"
#include "server/stream.h"

namespace transport_test {

inline constexpr uint8_t kPayload = 0xCF;
inline constexpr uint8_t kLossTolerantPacket = 0x23;
inline constexpr uint8_t kCapturePacket = 0x24;
inline constexpr uint16_t kRttCapability = 37;
inline constexpr uint16_t kCaptureCapability = 47;

// A fragment payload: its header fields as they go on the wire, and the length from what is there.
struct Fragment {
  uint64_t sequence = 1;
  uint32_t flags = 1;  // any frame id
  uint32_t frameId = 0;
  uint64_t key = 1;
  uint16_t count = 1;
  uint16_t index = 0;
  uint32_t outputLength = 0;  // 0: the fragment's own length
  std::vector<uint8_t> bytes;
  int lengthChange = 0;  // added to the command's length field

  std::vector<uint8_t> Take() const {
    base::ByteWriter out;
    out.U8(kPayload).U64(sequence).U32(flags).U16(0).U32(frameId);
    out.U64(key).U16(count).U16(index).U32(outputLength ? outputLength : uint32_t(bytes.size())).U8(0);
    out.U16(static_cast<uint16_t>(bytes.size())).Bytes(bytes);
    std::vector<uint8_t> command = out.Take();
    const auto length = static_cast<uint16_t>(int(command.size()) + lengthChange);
    command[13] = static_cast<uint8_t>(length);
    command[14] = static_cast<uint8_t>(length >> 8);
    return command;
  }
};

// INITIATE_RTT: one ping now, then one every period milliseconds (0: only the one).
inline std::vector<uint8_t> InitiateRtt(uint16_t period) {
  base::ByteWriter out;
  out.U8(0xC9).U16(2).U16(1).U32(2).U32(1).U16(period);
  return out.Take();
}

// SCREEN_CAPTURE_REQUEST of a rectangle of surface 0.
inline std::vector<uint8_t> CaptureRequest(uint32_t id, const base::Rect& r) {
  base::ByteWriter out;
  out.U8(0xD0).U32(id).U32(0);
  server::Stream::PutDeltaPair(out, r.left, r.top);
  server::Stream::PutDeltaPair(out, r.right, r.bottom);
  return out.Take();
}

// INIT of version 3 with flag-word capabilities {id, flags}.
inline server::InitParams InitWithFlags(uint32_t echo, std::initializer_list<std::pair<uint16_t, uint32_t>> caps) {
  server::InitParams init;
  init.echoValue = echo;
  init.width = 320;
  init.height = 240;
  init.version = 3;
  base::ByteWriter blocks;
  blocks.U8(0).U8(static_cast<uint8_t>(caps.size())).U16(4);
  for (const auto& [id, flags] : caps) blocks.U16(8).U16(id).U32(flags);
  init.capabilities = blocks.Take();
  return init;
}

class TransportTest : public driver_test::DriverTest {
 protected:
  // The engine closes the session before it unloads the driver, as an engine does.
  void TearDown() override {
    if (engine_) engine_->Close();
    driver_test::DriverTest::TearDown();
  }
  // Direct writes that begin with the type byte, from the first one not yet taken.
  std::vector<std::vector<uint8_t>> Taken(uint8_t type) {
    std::vector<std::vector<uint8_t>> packets;
    for (; seen_ < sent_.size(); ++seen_)
      if (sent_[seen_].kind == engine::upstream_kind::kDirectWrite && !sent_[seen_].bytes.empty() &&
          sent_[seen_].bytes[0] == type)
        packets.push_back(sent_[seen_].bytes);
    return packets;
  }
  // Channel writes (after the length prefix) whose type byte is type.
  std::vector<std::vector<uint8_t>> ChannelPackets(uint8_t type) const {
    std::vector<std::vector<uint8_t>> packets;
    for (const driver_test::Sent& sent : sent_)
      if (sent.kind == engine::upstream_kind::kChannelWrite && sent.bytes.size() > 2 && sent.bytes[2] == type)
        packets.emplace_back(sent.bytes.begin() + 2, sent.bytes.end());
    return packets;
  }
  size_t seen_ = 0;
};

}  // namespace transport_test
