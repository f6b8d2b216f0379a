#include "protocol/upstream/upstream_packets.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "protocol/decode_staging.h"
#include "protocol/visually_ready.h"
#include "protocol_fixture.h"

namespace protocol_test {
namespace {

class UpstreamPacketsTest : public ProtocolTest {};

std::atomic<int> g_restarts{0};

void CountRestarts(QxSessionContext*, uint32_t, uint8_t kind) {
  if (kind == visually_ready::kTrackingRestarted) ++g_restarts;
}

TEST_F(UpstreamPacketsTest, RoundTripPacketsByKind) {
  SendRttPacket(QxRttKind::kResult, *session, 7, 23, 0);
  SendRttPacket(QxRttKind::kPing, *session, 1, 99, 0);
  SendRttPacket(QxRttKind::kFrameAcknowledgement, *session, 2, 5, 2);
  ASSERT_EQ(Packets().size(), 3u);
  EXPECT_EQ(Packets()[0], (Bytes{0x21, 0x07, 0x00, 0x04, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
                                 0x00, 0x17, 0x00}));
  EXPECT_EQ(Packets()[1], (Bytes{0x20, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x08, 0, 0, 0, 0x02, 0, 0, 0}));
  EXPECT_EQ(Packets()[2].size(), 17u);
  EXPECT_EQ(Packets()[2][0], 0x22);
}

TEST_F(UpstreamPacketsTest, MonitorLayoutOnlyWhenTheServerHasItAndOnlyWhatThePayloadHolds) {
  Bytes payload{8, 0, 0, 0, 2, 0, 255, 1};
  payload.resize(8 + 32, 0x11);
  SendPacket29(*session, payload);
  EXPECT_TRUE(Packets().empty());

  session->capabilities.monitors.present = 1;
  SendPacket29(*session, payload);
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Packets()[0].size(), 43u);
  EXPECT_EQ(Bytes(Packets()[0].begin(), Packets()[0].begin() + 3), (Bytes{29, 40, 0}));

  payload[4] = 9;  // announces more monitors than it carries
  SendPacket29(*session, payload);
  EXPECT_EQ(Packets().size(), 1u);
}

// The packets built in place are the engine's memory: given back after the send, and none sent without it. A
// capability update that was not sent restarts no tracking either.
TEST_F(UpstreamPacketsTest, BuiltPacketsComeFromThePlatformLayer) {
  Bytes payload{8, 0, 0, 0, 1, 0, 255, 1};
  payload.resize(8 + 16, 0x11);
  session->capabilities.monitors.present = 1;
  session->capabilities.enhancedModeChange = 1;
  QxCapabilityRecord client;
  client.palNoRedraw = 1;  // one capability: a block of 8 bytes
  g_restarts = 0;
  const int listener = Qx2RegisterVisuallyReadyCallback(CountRestarts);
  Recorder().failAllocationsFrom = 8;
  SendPacket29(*session, payload);
  SendCapsUpdatePacket(*session, MakeDisplayBlock(640, 480), client);
  EXPECT_TRUE(Packets().empty());
  EXPECT_EQ(g_restarts, 0);

  Recorder().failAllocationsFrom = UINT32_MAX;
  SendPacket29(*session, payload);
  SendCapsUpdatePacket(*session, MakeDisplayBlock(640, 480), client);
  Qx2UnregisterVisuallyReadyCallback(listener);
  EXPECT_EQ(g_restarts, 1);
  ASSERT_EQ(Packets().size(), 2u);
  EXPECT_EQ(Packets()[0].size(), 27u);
  EXPECT_EQ(Packets()[1], (Bytes{30, 0, 0, 0x80, 2, 0xE0, 1, 8, 0, 0, 1, 4, 0, 4, 0, 3, 0}));
  EXPECT_TRUE(Recorder().blocks.empty());
}

TEST_F(UpstreamPacketsTest, DisplayChangeCarriesTheRecordUnchanged) {
  std::array<uint8_t, kDisplayRecordBytes> record{};
  record[0] = 0xAB;
  record[71] = 0xCD;
  SendMonitorPacket(*session, record);
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Packets()[0].size(), 76u);
  EXPECT_EQ(Bytes(Packets()[0].begin(), Packets()[0].begin() + 5), (Bytes{0x19, 0, 72, 0, 0xAB}));
  EXPECT_EQ(Packets()[0][75], 0xCD);
}

TEST_F(UpstreamPacketsTest, NothingIsSentWithoutAUsablePlatformLayer) {
  platform.version = 0x10000000;
  SendRttPacket(QxRttKind::kPing, *session, 1, 0, 0);
  session->platform = nullptr;
  SendRttPacket(QxRttKind::kPing, *session, 1, 0, 0);
  EXPECT_TRUE(Packets().empty());
}

TEST_F(UpstreamPacketsTest, TheDecodeRingGrowsOnlyWhenItMust) {
  session->bitmapCache.geometry.maxObjectSize = 1000;
  ASSERT_TRUE(AllocDecodeStaging(*session, 100));
  EXPECT_EQ(session->decodeStaging.ringSize, 4000u + 8192 + 100);
  uint8_t* ring = session->decodeStaging.ringStart;
  ASSERT_TRUE(AllocDecodeStaging(*session, -1));
  EXPECT_EQ(session->decodeStaging.ringStart, ring);
  ASSERT_TRUE(AllocDecodeStaging(*session, 50));
  EXPECT_EQ(session->decodeStaging.ringStart, ring);

  session->capabilities.hotBitmapCacheJpegFix = 1;
  session->bitmapCache.geometry.maxObjectSize = 100000;
  ASSERT_TRUE(AllocDecodeStaging(*session, -1));
  EXPECT_EQ(session->decodeStaging.ringSize, 150000u + 8192 + 100);
  platform.freeDecodeStaging(session.get());
}

}  // namespace
}  // namespace protocol_test
