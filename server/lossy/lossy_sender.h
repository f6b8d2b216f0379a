#pragma once
// The server's end of the lossy path: cuts each frame of commands into LOSS_TOLERANT_PAYLOAD commands, keeps them
// until the client acknowledges the frame, and answers the client's reports of missing fragments with the
// fragments again. Each frame is a base payload that depends on the frame before it, so the client applies the
// frames in the order they were sent, however the network reorders them.
//
//   LossySender sender({.frameId = 7});
//   auto start = sender.Start();                  // establishes the frame id
//   auto payloads = sender.Send(frameCommands);   // one command each
//   auto resends = sender.Answer(upstreamPacket);

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "display/codecs/lz_codec.h"

namespace server {

struct LossyParams {
  uint32_t frameId = 1;
  uint16_t fragmentBytes = 256;
  // Frames go as static LZ blocks made against a fresh context, which they leave fresh (they do not feed it).
  bool compressed = false;
  // Compressed frames feed the client's second context: it trains on each frame, and every frame after the first
  // switches the client to the context trained so far and is coded against it.
  bool feed = false;
};

class LossySender {
 public:
  using Payload = std::vector<uint8_t>;

  explicit LossySender(LossyParams params);

  // The announcement that makes the frame id the client's.
  Payload Start();
  // The payloads of one frame, in fragment order.
  std::vector<Payload> Send(std::span<const uint8_t> commands);
  // Reads one upstream packet of the lossy path; answers the fragments that it reports missing.
  std::vector<Payload> Answer(std::span<const uint8_t> packet);
  // Every payload of the frames that are not acknowledged yet: for a frame none of whose fragments arrived, which
  // the client cannot ask for.
  std::vector<Payload> Unacknowledged() const;
  bool AllAcknowledged() const { return frames_.empty(); }

 private:
  Payload MakeFragment(uint64_t key, uint16_t count, uint16_t index, uint32_t outputLength,
                       std::span<const uint8_t> fragment);
  std::vector<uint8_t> Compress(std::span<const uint8_t> commands);

  LossyParams params_;
  uint64_t nextSequence_ = 1;
  uint64_t nextKey_ = 1;
  std::map<uint64_t, std::vector<Payload>> frames_;  // by key, until acknowledged
  // The client's decoding context and, with feed, the one it trains, as the client has them after the frames sent.
  ovn::gfx::LzCodecHandle codec_;
  ovn::gfx::LzCodecHandle trained_;
  uint8_t selector_ = 0;
  bool anyFrameSent_ = false;
};

}  // namespace server
