/*
 * Turns each frame into sequence-numbered payload commands and holds them until the client's
 * packet reports the frame done. Send compresses the frame if asked, cuts the result into
 * fragments under a new key and files them in frames_, from which Answer takes resends and erases
 * finished frames. With feed, each Compress changes the contexts, so a lost frame has to be
 * repeated from frames_ and not by another Send.
 */
#include "server/lossy/lossy_sender.h"

#include <algorithm>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "server/encoders/lz_static_block.h"

namespace server {

namespace {

constexpr uint8_t kPayloadCommand = 0xCF;
constexpr uint8_t kPacketType = 0x23;
constexpr uint32_t kAnyFrameId = 1u << 0;
constexpr uint32_t kDependency = 1u << 1;
constexpr uint32_t kBase = 1u << 2;
constexpr uint32_t kCompressed = 1u << 3;
constexpr uint32_t kAnnouncement = 1u << 4;
constexpr uint32_t kNoFeed = 1u << 5;
constexpr uint8_t kRecordFrameId = 1;
constexpr uint8_t kRecordFrameDone = 2;
constexpr uint8_t kRecordMissing = 4;
constexpr uint8_t kRecordReceived = 8;
constexpr size_t kLengthOffset = 13;
constexpr uint32_t kBlockBytes = 16384;

// The client's contexts: a fresh one of these decodes what a fresh one of these encoded.
constexpr uint32_t kLzWindow = 0x80000;
constexpr uint32_t kLzHashSize = 0x20000;
constexpr uint32_t kLzBlockLimit = 16384;
constexpr uint32_t kLzPeriod = 256;

// A payload command: its header, then the body; the length counts the whole command.
LossySender::Payload MakePayload(uint64_t sequence, uint32_t flags, std::span<const uint8_t> body) {
  base::ByteWriter out;
  out.U8(kPayloadCommand).U64(sequence).U32(flags).U16(0).Bytes(body);
  // The offset is 1 command byte + 8 of sequence + 4 of flags = 13. The length has 16 bits, so
  // header and body together must stay under 65536 bytes; a full 256-byte fragment makes 15 + 31 +
  // 256 = 302.
  out.PatchU16(kLengthOffset, static_cast<uint16_t>(out.Size()));
  return out.Take();
}

}  // namespace

LossySender::LossySender(LossyParams params) : params_(params) {
  if (params_.compressed) codec_ = ovn::gfx::LzCodecOpen(true, kLzWindow, kLzHashSize, kLzBlockLimit, 1, kLzPeriod);
  if (params_.compressed && params_.feed)
    trained_ = ovn::gfx::LzCodecOpen(true, kLzWindow, kLzHashSize, kLzBlockLimit, 1, kLzPeriod);
}

// Takes a sequence number but no key and is not kept in frames_, so neither Answer nor
// Unacknowledged brings it back.
LossySender::Payload LossySender::Start() {
  base::ByteWriter body;
  body.U32(params_.frameId).U8(0);
  return MakePayload(nextSequence_++, kAnyFrameId | kAnnouncement, body.Data());
}

std::vector<uint8_t> LossySender::Compress(std::span<const uint8_t> commands) {
  if (trained_ && anyFrameSent_) {
    // The client copies its trained context over the decoding one and trains the other from then on: both hold
    // the trained state, so the mirror of the trained one goes on as it was.
    ovn::gfx::LzCodecCloneState(*codec_, *trained_);
    // Tells the client which of its two contexts decodes: the first frame carries 0, the second 1,
    // the third 0. MakeFragment runs after Compress and so writes the new value.
    selector_ ^= 1;
  }
  anyFrameSent_ = true;
  base::ByteWriter blocks;
  for (size_t at = 0; at < commands.size(); at += kBlockBytes) {
    const auto block = commands.subspan(at, std::min<size_t>(kBlockBytes, commands.size() - at));
    blocks.U16(static_cast<uint16_t>(block.size())).Bytes(LzEncodeStaticBlock(*codec_, block));
  }
  // The client trains on the decoded frame as this does, in pieces of the block limit.
  for (size_t at = 0; trained_ && at < commands.size(); at += kLzBlockLimit) {
    const auto piece = commands.subspan(at, std::min<size_t>(kLzBlockLimit, commands.size() - at));
    uint32_t consumed = 0;
    bool header = false;
    // Run only for its effect on trained_, hence no output buffer. It follows the coding above, so
    // this frame first counts when the next Compress clones trained_ into codec_.
    ovn::gfx::LzEncode(trained_.get(), piece, nullptr, 0, &consumed, &header);
  }
  return blocks.Take();
}

LossySender::Payload LossySender::MakeFragment(uint64_t key, uint16_t count, uint16_t index, uint32_t outputLength,
                                               std::span<const uint8_t> fragment) {
  const uint32_t flags = kDependency | kBase | (params_.compressed ? kCompressed : 0) |
                         (params_.compressed && !params_.feed ? kNoFeed : 0);
  base::ByteWriter body;
  // Keys start at 1, so the first frame names key 0 as the one it depends on.
  body.U64(key - 1).U32(params_.frameId);
  body.U64(key).U16(count).U16(index).U32(outputLength).U8(selector_).U16(static_cast<uint16_t>(fragment.size()));
  body.Bytes(fragment);
  return MakePayload(nextSequence_++, flags, body.Data());
}

std::vector<LossySender::Payload> LossySender::Send(std::span<const uint8_t> commands) {
  const std::vector<uint8_t> data =
      params_.compressed ? Compress(commands) : std::vector<uint8_t>(commands.begin(), commands.end());
  // Rounds up, and an empty frame still makes one empty fragment: 600 bytes at 256 give (600 +
  // 255) / 256 = 3 pieces of 256, 256 and 88 bytes.
  const size_t pieces = std::max<size_t>(1, (data.size() + params_.fragmentBytes - 1) / params_.fragmentBytes);
  const uint64_t key = nextKey_++;
  std::vector<Payload>& payloads = frames_[key];
  for (size_t i = 0; i < pieces; ++i) {
    const size_t at = i * params_.fragmentBytes;
    const auto fragment = std::span(data).subspan(
        std::min(at, data.size()), std::min<size_t>(params_.fragmentBytes, data.size() - std::min(at, data.size())));
    payloads.push_back(MakeFragment(key, static_cast<uint16_t>(pieces), static_cast<uint16_t>(i),
                                    static_cast<uint32_t>(commands.size()), fragment));
  }
  return payloads;
}

std::vector<LossySender::Payload> LossySender::Answer(std::span<const uint8_t> packet) {
  std::vector<Payload> resends;
  base::ByteReader in(packet);
  uint8_t type = 0, count = 0;
  uint64_t counter = 0;
  uint16_t length = 0;
  if (!in.ReadU8(type) || type != kPacketType || !in.ReadU64(counter) || !in.ReadU16(length) || !in.ReadU8(count))
    return resends;
  for (uint8_t i = 0; i < count; ++i) {
    uint8_t kind = 0;
    if (!in.ReadU8(kind)) break;
    if (kind == kRecordFrameId) {
      uint32_t frameId = 0;
      in.ReadU32(frameId);
      continue;
    }
    uint64_t key = 0;
    if (!in.ReadU64(key)) break;
    if (kind == kRecordFrameDone) {
      uint8_t fed = 0;
      in.ReadU8(fed);
      frames_.erase(key);
    } else if (kind == kRecordMissing || kind == kRecordReceived) {
      uint16_t index = 0;
      in.ReadU16(index);
      const auto frame = frames_.find(key);
      // A resend is the stored command byte for byte, old sequence number included. Reports for a
      // frame already erased, or for an index past its fragments, are passed over.
      if (kind == kRecordMissing && frame != frames_.end() && index < frame->second.size())
        resends.push_back(frame->second[index]);
    } else {
      // The length of an unknown kind is not known, so the records behind it cannot be found.
      break;
    }
  }
  return resends;
}

std::vector<LossySender::Payload> LossySender::Unacknowledged() const {
  std::vector<Payload> all;
  for (const auto& [key, payloads] : frames_) all.insert(all.end(), payloads.begin(), payloads.end());
  return all;
}

}  // namespace server
