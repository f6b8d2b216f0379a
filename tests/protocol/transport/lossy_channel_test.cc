// Sessions over the lossy path: frames that a network drops, repeats and reorders still reach the window whole and
// in order, once the sender has resent what the client asked for.

#include <random>

#include "server/lossy/lossy_sender.h"
#include "server/stream.h"
#include "transport_test_support.h"

namespace {

using server::LossySender;
using transport_test::TransportTest;

using transport_test::kLossTolerantPacket;
constexpr uint32_t kTickMs = 10;
constexpr int kMaxRounds = 400;
constexpr int kRoundsBeforeResendingAll = 50;

// A network that loses, repeats or holds back (behind the next payload) a fifth of what it carries, by its seed.
class LossyChannel {
 public:
  explicit LossyChannel(uint32_t seed) : random_(seed) {}

  template <typename Deliver>
  void Carry(const std::vector<LossySender::Payload>& payloads, Deliver deliver) {
    for (const auto& payload : payloads) {
      std::vector<LossySender::Payload> now;
      switch (std::uniform_int_distribution<int>(0, 14)(random_)) {
        case 0:
          break;  // lost
        case 1:
          now = {payload, payload};
          break;
        case 2:
          held_.push_back(payload);
          continue;
        default:
          now = {payload};
      }
      for (const auto& p : now) deliver(p);
      for (const auto& p : held_) deliver(p);
      held_.clear();
    }
  }
  template <typename Deliver>
  void Flush(Deliver deliver) {
    for (const auto& p : held_) deliver(p);
    held_.clear();
  }

 private:
  std::mt19937 random_;
  std::vector<LossySender::Payload> held_;
};

class LossyChannelTest : public TransportTest {
 protected:
  // Frames that overlap, so that an order other than the sender's would show.
  static std::vector<std::vector<uint8_t>> Frames() {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 40; ++i) {
      const uint8_t c = static_cast<uint8_t>(i * 6);
      const int x = (i * 37) % 280, y = (i * 23) % 200;
      server::Stream frame;
      frame.Fill({c, static_cast<uint8_t>(255 - c), static_cast<uint8_t>(c ^ 0x5A)}, {x, y, x + 60, y + 50})
          .Fill({static_cast<uint8_t>(c / 2), 40, 200}, {y, x % 240, y + 30, x % 240 + 20})
          .EndOfFrame();
      frames.push_back(frame.Take());
    }
    return frames;
  }

  void Start(uint32_t echo) {
    OpenSession();
    Play(server::Stream().Init(Init(echo)).Take());
  }
  void Unreliable(const std::vector<uint8_t>& payload) { engine_->Deliver(engine::arrival_kind::kUnreliable, payload); }

  // The lossy-path packets sent since the last call.
  std::vector<std::vector<uint8_t>> NewPackets() {
    std::vector<std::vector<uint8_t>> packets;
    for (; seen_ < sent_.size(); ++seen_)
      if (sent_[seen_].kind == engine::upstream_kind::kDirectWrite && !sent_[seen_].bytes.empty() &&
          sent_[seen_].bytes[0] == kLossTolerantPacket)
        packets.push_back(sent_[seen_].bytes);
    return packets;
  }

  host::Picture PlayReliably() {
    Start(1);
    for (const auto& frame : Frames()) Play(frame);
    return window_.Snapshot();
  }

  // Plays the frames through the channel and answers the client until every frame is acknowledged.
  host::Picture PlayOverChannel(uint32_t seed, server::LossyParams params) {
    Start(2);
    LossySender sender(params);
    Unreliable(sender.Start());
    LossyChannel channel(seed);
    const auto deliver = [this](const LossySender::Payload& p) { Unreliable(p); };
    for (const auto& frame : Frames()) channel.Carry(sender.Send(frame), deliver);
    channel.Flush(deliver);
    for (int round = 0; round < kMaxRounds && !sender.AllAcknowledged(); ++round) {
      clock_.Advance(kTickMs);
      for (const auto& packet : NewPackets()) channel.Carry(sender.Answer(packet), deliver);
      if (round % kRoundsBeforeResendingAll == kRoundsBeforeResendingAll - 1)
        channel.Carry(sender.Unacknowledged(), deliver);
      channel.Flush(deliver);
    }
    EXPECT_TRUE(sender.AllAcknowledged());
    return window_.Snapshot();
  }

  size_t seen_ = 0;
};

TEST_F(LossyChannelTest, AWindowOverALossyChannelEndsAsOverAReliableOne) {
  const host::Picture reliable = PlayReliably();
  ASSERT_NE(WindowAt(100, 100), 0u);
  TearDown();
  SetUp();
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const host::Picture lossy = PlayOverChannel(seed, {.frameId = 77, .fragmentBytes = 7});
    ASSERT_EQ(lossy.width, reliable.width);
    EXPECT_TRUE(lossy.pixels == reliable.pixels);
    TearDown();
    SetUp();
  }
}

// Frames that do not feed the client's contexts, and frames that train one context while the other decodes, each
// switching the client to the context trained so far.
TEST_F(LossyChannelTest, CompressedFramesOverALossyChannelEndAsOverAReliableOne) {
  const host::Picture reliable = PlayReliably();
  for (const bool feed : {false, true}) {
    SCOPED_TRACE(feed ? "fed" : "not fed");
    TearDown();
    SetUp();
    const host::Picture lossy =
        PlayOverChannel(9, {.frameId = 5, .fragmentBytes = 5, .compressed = true, .feed = feed});
    EXPECT_TRUE(lossy.pixels == reliable.pixels);
  }
}

}  // namespace
