// Round-trip pings on the engine's clock, and screen captures as the server receives them.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "display/codecs/capture_compressor.h"

#include "transport_test_support.h"

namespace {

using namespace transport_test;

constexpr uint8_t kPingType = 0x20;
constexpr uint8_t kResultType = 0x21;

std::vector<uint8_t> Response(uint16_t id) {
  base::ByteWriter out;
  out.U8(0xCA).U16(id).U16(2).U16(1).U32(0).U32(0);
  return out.Take();
}

class RoundTripTest : public TransportTest {
 protected:
  void Start(bool offered) {
    OpenSession();
    Play(server::Stream().Init(InitWithFlags(5, {{offered ? kRttCapability : kCaptureCapability, 0}})).Take());
  }
  // The sequence numbers of the pings sent so far.
  std::vector<uint16_t> Pings() const {
    std::vector<uint16_t> ids;
    for (const auto& p : ChannelPackets(kPingType)) ids.push_back(uint16_t(p[1] | p[2] << 8));
    return ids;
  }
};

TEST_F(RoundTripTest, WithoutTheCapabilityNothingIsPinged) {
  Start(false);
  Play(InitiateRtt(0));
  Play(InitiateRtt(100));
  clock_.Advance(500);
  EXPECT_TRUE(Pings().empty());
}

TEST_F(RoundTripTest, AnAnsweredPingIsReportedWithItsTime) {
  Start(true);
  Play(InitiateRtt(0));
  EXPECT_EQ(Pings(), std::vector<uint16_t>{0});
  clock_.Advance(70);
  Play(Response(0));
  const auto results = ChannelPackets(kResultType);
  ASSERT_EQ(results.size(), 1u);
  // id 0, then the value record's last word: the 70 ms measured.
  EXPECT_EQ(results[0][1] | results[0][2] << 8, 0);
  EXPECT_EQ(results[0][results[0].size() - 2] | results[0].back() << 8, 70);
}

TEST_F(RoundTripTest, AForeignAnswerRestartsTheCountAtZero) {
  Start(true);
  Play(InitiateRtt(0));
  Play(Response(0));
  Play(InitiateRtt(0));
  Play(Response(5));  // the next sequence is 2
  EXPECT_EQ(Pings(), (std::vector<uint16_t>{0, 1, 0}));
  EXPECT_EQ(ChannelPackets(kResultType).size(), 1u);
}

TEST_F(RoundTripTest, AnUnansweredPingIsGivenUpOnTheThirdTick) {
  Start(true);
  Play(InitiateRtt(100));
  clock_.Advance(100);
  EXPECT_EQ(Pings(), std::vector<uint16_t>{0});
  for (int tick = 0; tick < 3; ++tick) clock_.Advance(100);
  EXPECT_EQ(Pings(), std::vector<uint16_t>{0});
  clock_.Advance(100);
  EXPECT_EQ(Pings(), (std::vector<uint16_t>{0, 1}));
}

TEST_F(RoundTripTest, APeriodAskedForAgainAfterASinglePingRestartsTheTimer) {
  Start(true);
  Play(InitiateRtt(100));
  Play(InitiateRtt(100));  // unchanged: the timer goes on as it was
  clock_.Advance(100);
  Play(Response(0));
  Play(InitiateRtt(0));  // one ping now, and the timer stops
  Play(Response(1));
  clock_.Advance(300);
  EXPECT_EQ(Pings(), (std::vector<uint16_t>{0, 1}));
  Play(InitiateRtt(100));
  clock_.Advance(100);
  EXPECT_EQ(Pings(), (std::vector<uint16_t>{0, 1, 2}));
}

class ScreenCaptureTest : public TransportTest {
 protected:
  // The send threads write upstream beside the test's thread: the engine's sink takes a lock here.
  void SetUp() override {
    TransportTest::SetUp();
    engine_.reset();
    engine::EngineSettings settings;
    settings.clock = &clock_;
    settings.profile = profile_;
    settings.upstream = [this](uint8_t kind, std::span<const uint8_t> bytes) {
      if (holdFirstCapturePacket_ && bytes.size() > 6 && bytes[0] == kCapturePacket && !held_.exchange(true)) {
        // The send thread stays inside this packet until the test has had the handler side stop it, and a while.
        holding_.set_value();
        released_.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      const std::lock_guard guard(sentLock_);
      sent_.push_back({kind, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    };
    engine_ = std::make_unique<engine::Engine>(std::move(settings));
    std::string error;
    ASSERT_TRUE(engine_->LoadDriver(VDQX_DRIVER_PATH, error)) << error;
  }
  void Start(uint32_t captureFlags = 0) {
    OpenSession();
    Play(server::Stream()
             .Init(InitWithFlags(6, {{kCaptureCapability, captureFlags}}))
             .Fill({10, 20, 30}, {0, 0, 320, 240})
             .EndOfFrame()
             .Take());
  }
  // Waits for the send threads on the real clock: they run on their own.
  std::vector<std::vector<uint8_t>> CapturePackets(uint32_t id, size_t atLeast) {
    for (int i = 0; i < 500; ++i) {
      std::vector<std::vector<uint8_t>> packets;
      for (const driver_test::Sent& sent : SentSoFar())
        if (sent.kind == engine::upstream_kind::kDirectWrite && sent.bytes.size() >= 6 &&
            sent.bytes[0] == kCapturePacket && (sent.bytes[1] | sent.bytes[2] << 8) == int(id & 0xFFFF))
          packets.push_back(sent.bytes);
      if (packets.size() >= atLeast) return packets;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  std::vector<driver_test::Sent> SentSoFar() {
    const std::lock_guard guard(sentLock_);
    return sent_;
  }
  // Waits on the real clock until the capture has sent its completion packet; its packets then.
  std::vector<std::vector<uint8_t>> PacketsUntilCompleted(uint32_t id) {
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < 500; ++i) {
      packets = CapturePackets(id, 0);
      if (!packets.empty() && packets.back().size() == 6 && packets.back()[5] == 16) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return packets;
  }
  std::mutex sentLock_;
  // Set before the session starts: the first capture packet holds its thread until released_ is set.
  bool holdFirstCapturePacket_ = false;
  std::atomic<bool> held_{false};
  std::promise<void> holding_, released_;
};

// With bit 2 of capability 47 the strips go as the capture compressor makes them: a uniform 100 x 100 capture is one
// small strip, sent whole in its first packet.
TEST_F(ScreenCaptureTest, ACaptureThatTheServerLetsCompressSendsCompressedStrips) {
  Start(4);
  Play(CaptureRequest(0x2345, {0, 0, 100, 100}));
  const auto packets = PacketsUntilCompleted(0x2345);
  std::vector<uint8_t> strip;
  for (int i = 0; i < 100 * 100; ++i) strip.insert(strip.end(), {30, 20, 10});
  std::vector<uint8_t> lowBits, expected(40000);
  expected.resize(ovn::gfx::LzCompressCapture(lowBits, strip, 300, expected));
  ASSERT_FALSE(expected.empty());
  ASSERT_LE(expected.size(), 2000u);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0][5], 15);  // the whole strip in one packet
  EXPECT_EQ(packets[0][6], 5);   // compressed
  EXPECT_EQ(size_t(packets[0][19] | packets[0][20] << 8 | packets[0][21] << 16), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(packets[0].begin() + 25, packets[0].end()), expected);
}

// A second request with the id of a capture still sending stops that one: it sends nothing more, and the new
// capture is sent whole.
TEST_F(ScreenCaptureTest, ARepeatedIdStopsTheCaptureStillSending) {
  holdFirstCapturePacket_ = true;
  Start();
  Play(CaptureRequest(7, {0, 0, 100, 100}));
  holding_.get_future().wait();
  released_.set_value();
  Play(CaptureRequest(7, {0, 0, 100, 100}));
  const auto packets = PacketsUntilCompleted(7);
  ASSERT_EQ(packets.size(), 1u + 21u) << "the first capture's first packet, then the second capture";
  EXPECT_EQ(packets[0][5], 7);
  EXPECT_EQ(packets[1][5], 7);
  EXPECT_EQ(std::count_if(packets.begin(), packets.end(), [](const auto& p) { return p.size() == 6; }), 1);
}

// Closing the session while a capture sends stops it and waits for its thread, which sends nothing more.
TEST_F(ScreenCaptureTest, CloseStopsAndJoinsACaptureStillSending) {
  holdFirstCapturePacket_ = true;
  Start();
  Play(CaptureRequest(8, {0, 0, 100, 100}));
  holding_.get_future().wait();
  released_.set_value();
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  const size_t afterClose = CapturePackets(8, 0).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(afterClose, 1u) << "the thread stopped after the packet it was sending";
  EXPECT_EQ(CapturePackets(8, 0).size(), 1u);
}

TEST_F(ScreenCaptureTest, ARawCaptureIsCutIntoPacketsOfTwoThousandBytes) {
  Start();
  Play(CaptureRequest(0x1234, {0, 0, 100, 100}));
  const auto packets = CapturePackets(0x1234, 21);
  ASSERT_EQ(packets.size(), 21u);
  EXPECT_EQ(packets[0][5], 7);  // first of several
  EXPECT_EQ(packets[0][6], 1);  // raw 32-bit pixels
  EXPECT_EQ(packets[0][19] | packets[0][20] << 8 | packets[0][21] << 16, 40000);
  EXPECT_EQ(std::vector<uint8_t>(packets[0].begin() + 25, packets[0].begin() + 29),
            (std::vector<uint8_t>{30, 20, 10, 255}));
  for (size_t i = 1; i < 19; ++i) EXPECT_EQ(packets[i][5], 2);
  EXPECT_EQ(packets[19][5], 10);
  EXPECT_EQ(packets[19].size(), 8u + 2000u);
  EXPECT_EQ(packets[20].size(), 6u);
  EXPECT_EQ(packets[20][5], 16);
}

TEST_F(ScreenCaptureTest, RectanglesThatCannotBeCapturedAreAnsweredWithAFailure) {
  Start();
  const std::pair<uint32_t, base::Rect> refused[] = {
      {1, {10, 10, 10, 20}},          // empty
      {2, {300, 200, 340, 260}},      // beyond the surface
      {3, {50, 50, 10, 10}},          // inverted
      {4, {0, 0, 1 << 20, 1 << 20}},  // beyond any budget
  };
  for (const auto& [id, rect] : refused) Play(CaptureRequest(id, rect));
  for (const auto& [id, rect] : refused) {
    SCOPED_TRACE(id);
    const auto packets = CapturePackets(id, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].size(), 6u);
    EXPECT_EQ(packets[0][5], 0x80);
  }
}

}  // namespace
