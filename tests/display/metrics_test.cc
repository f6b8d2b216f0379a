/*
 * Checks the shared metrics record and the mappings from codec and transport numbers to classes,
 * names and profile kinds. The tests that read counters start with InitializeMetrics, because the
 * record outlives a single test and would otherwise carry counts over.
 */
#include <gtest/gtest.h>

#include "display/metrics.h"
#include "display/profile.h"

namespace {

using namespace ovn::gfx;

TEST(MetricsTest, CodecNumbersCountInTheirClasses) {
  InitializeMetrics(kTransportTcp);
  AddCodecPixels(8, 100);
  AddCodecBytes(3, 7);
  // Codecs 3 and 5 share the JPEG class, so their bytes add up to 7 + 1 = 8.
  AddCodecBytes(5, 1);
  AddCodecBytes(0, 5);
  AddCodecBytes(10, 5);
  AddCodecPixels(-1, 5);
  const MetricsRecord& m = Metrics();
  EXPECT_EQ(m.decodedPixels[kClassRunLength], 100u);
  EXPECT_EQ(m.decodedFrames[kClassRunLength], 1u);
  EXPECT_EQ(m.encodedBytes[kClassJpeg], 8u);
  uint64_t others = 0;
  for (uint32_t c = 0; c < kCodecClasses; ++c) others += m.encodedBytes[c] + m.decodedPixels[c];
  // 108 is the 100 run-length pixels plus the 8 JPEG bytes, which proves that codecs 0, 10 and -1
  // were counted nowhere.
  EXPECT_EQ(others, 108u);
}

TEST(MetricsTest, InitialisationClearsNamesH264AndKeepsTheTransport) {
  AddFrameBytes(3);
  SetMetricsCodecName(9);
  InitializeMetrics(kTransportVeltra);
  char name[kCodecNameBytes + 1];
  ReadCodecName(name);
  EXPECT_STREQ(name, "h264");
  EXPECT_EQ(Metrics().videoCodec, 0u);
  EXPECT_EQ(Metrics().frames, 0u);
  EXPECT_EQ(Metrics().transport, 2u);
  // Codec 8 is also named h264, so the name alone does not tell the codec number.
  SetMetricsCodecName(8);
  ReadCodecName(name);
  EXPECT_STREQ(name, "h264");
  SetMetricsCodecName(7);
  ReadCodecName(name);
  EXPECT_STREQ(name, "h265");
  EXPECT_EQ(Metrics().videoCodec, 7u);
}

TEST(MetricsTest, TransportKindsHaveTheirNames) {
  EXPECT_STREQ(TransportTypeName(0), "???");
  EXPECT_STREQ(TransportTypeName(1), "TCP");
  EXPECT_STREQ(TransportTypeName(2), "Veltra");
  EXPECT_STREQ(TransportTypeName(3), "Unknown");
  EXPECT_STREQ(TransportTypeName(0xFFFFFFFF), "Unknown");
}

TEST(MetricsTest, ByteRateCoversTheWindowThatAClosingCallEnds) {
  InitializeMetrics(kTransportTcp);
  AccountReceivedBytes(0, 5000);  // the first call opens a window
  // The total is taken after the opening call, so the check below does not depend on what that
  // call added.
  const uint32_t total = Metrics().receivedBytes;
  AccountReceivedBytes(300, 5000);
  AccountReceivedBytes(300, 5400);
  AccountReceivedBytes(300, 5900);
  // At 6000 the window opened at 5000 is one second long and closes. Its rate is 3 * 300 = 900;
  // the 50 bytes of the closing call count in the total but not in that rate.
  AccountReceivedBytes(50, 6000);
  EXPECT_EQ(Metrics().receivedBytesPerSecond, 900u);
  EXPECT_EQ(Metrics().receivedBytes, total + 950);
}

TEST(MetricsTest, UnreliablePacketsCountByKind) {
  InitializeMetrics(kTransportTcp);
  RecordUnreliablePacket(1, 3, 1);
  RecordUnreliablePacket(2, 2, 3);
  RecordUnreliablePacket(3, 9, 4);
  EXPECT_EQ(Metrics().unreliableA, 3u);
  EXPECT_EQ(Metrics().unreliableB, 3u);
  EXPECT_EQ(Metrics().unreliableC, 2u);
  EXPECT_EQ(Metrics().unreliableD, 2u);
}

TEST(MetricsTest, VideoCodecsMapToProfileKinds) {
  EXPECT_EQ(GetProfileType(6), uint32_t(kProfileH264));
  EXPECT_EQ(GetProfileType(7), uint32_t(kProfileH265));
  EXPECT_EQ(GetProfileType(9), uint32_t(kProfileAv1));
  EXPECT_EQ(GetProfileType(8), uint32_t(kProfileH264));
}

}  // namespace
