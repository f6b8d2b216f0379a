/*
 * Checks what the client offers a server for given session settings. The fixture fills the session
 * and replaces the platform's monitor query, the build functions turn that session into a record,
 * and Entries writes the record and takes the bytes apart again into a map from id to payload, so
 * two of the tests compare wire bytes and not fields. The last test goes through SendUpdatedCaps
 * instead and takes the sent packet apart.
 */
#include "protocol/capabilities/client_capabilities.h"

#include <gtest/gtest.h>

#include <map>

#include "base/byte_reader.h"
#include "protocol/capabilities/capability_blocks.h"
#include "protocol_fixture.h"

namespace protocol_test {
namespace {

// The entries of one written block, by id.
std::map<uint16_t, Bytes> Entries(const QxCapabilityRecord& record) {
  // The buffer is made exactly as large as the size call says, so the end check below also tests
  // that size against what was written.
  Bytes blocks(GetClientCapsSize(record));
  WriteClientCaps(record, blocks.data(), static_cast<uint32_t>(blocks.size()));
  std::map<uint16_t, Bytes> entries;
  base::ByteReader in(blocks);
  uint8_t more = 1, count = 0;
  uint16_t header = 0;
  EXPECT_TRUE(in.ReadU8(more) && in.ReadU8(count) && in.ReadU16(header));
  EXPECT_EQ(more, 0);
  for (uint8_t i = 0; i < count; ++i) {
    uint16_t length = 0, id = 0;
    std::span<const uint8_t> payload;
    // The length counts the four bytes of length and id, hence the subtraction. The chain stops at
    // the first read that fails.
    EXPECT_TRUE(in.ReadU16(length) && in.ReadU16(id) && in.ReadBytes(length - 4, payload));
    entries[id] = Bytes(payload.begin(), payload.end());
  }
  // Bytes left over here would mean that the count or a length does not match what was written.
  EXPECT_TRUE(in.AtEnd());
  return entries;
}

class ClientCapabilitiesTest : public ProtocolTest {
 protected:
  ClientCapabilitiesTest() {
    // Fixes the monitor layout, so that the offer does not depend on the machine that runs the
    // test.
    platform.getMonitorInfo = [](QxSessionContext*, QxCapabilityRecord* record) {
      record->monitors.present = 1;
      record->monitors.count = 1;
      record->monitors.fourth = 1;
      record->monitors.preferredLaunch = 255;
      record->monitors.first[0] = {0, 0, 1920, 1080};
    };
    // The defaults that open leaves in the session.
    session->enableOss = 1;
    session->ossSizePower = 24;
    session->enableAtomicDisplay = 1;
    session->srccStateEnabled = 1;
    session->preferredH264Profiles = 7;
    session->enableFpsLimit = 1;
    session->imageScalingAllowed = 1;
    session->dpiHandling = 1;
    session->cap42Offered = 1;
    session->cap46Value = 3;
    // Entry 47 does not carry this 5 as it stands: the default offer sends 13, which is 5 with bit
    // 8 added. A value of 0 drops the entry.
    session->cap47Value = 5;
    session->enableH265 = 1;
  }
};

TEST_F(ClientCapabilitiesTest, TheDefaultRecordOffersWhatTheServerExpects) {
  QxCapabilityRecord record;
  const auto entries = Entries(InitDefaultClientCaps(record, *session));
  const std::map<uint16_t, Bytes> payloads = {
      {2, {0x00, 0x02, 0x18, 0x08, 0x08, 0x18, 0xFF, 0xFF, 0xFF, 0xFF}},
      {13, {0x1C, 0, 0, 0}},
      {16, {0x1F, 0x00}},
      {20, {7, 0, 0, 0}},
      {23, {4, 0, 0, 0}},
      {24, {7, 0, 7, 0}},
      {26, {1}},
      {27, {0, 0}},
      {29, {1, 0, 0, 0, 0, 0}},
      {30, {1, 0}},
      {35, {0}},
      {36, {0, 0, 0, 0, 0, 0}},
      {37, {1, 0, 0, 0}},
      {42, {0, 0, 0, 0}},
      {43, {0, 0, 0, 0}},
      {44, {9, 0, 0, 0}},
      {46, {3, 0, 0, 0}},
      {47, {13, 0, 0, 0}},
  };
  for (const auto& [id, payload] : payloads) {
    // Stops before at(), which would throw on a missing id.
    ASSERT_TRUE(entries.count(id)) << id;
    EXPECT_EQ(entries.at(id), payload) << id;
  }
  for (uint16_t id : {3, 4, 6, 7, 8, 11, 12, 14, 17, 18, 21, 22, 25, 28, 31, 33, 34, 39, 40, 41})
    EXPECT_TRUE(entries.count(id)) << id;
  // Id 45 is missing although image scaling is allowed: it also needs the super resolution values,
  // which the next test sets.
  for (uint16_t id : {1, 5, 9, 10, 15, 19, 38, 45}) EXPECT_FALSE(entries.count(id)) << id;
}

TEST_F(ClientCapabilitiesTest, SettingsAndSwitchesChangeTheOffer) {
  QxCapabilityRecord record;
  session->ossSizePower = 20;
  session->enableAv1 = 1;
  // All four switches give 0x0F in entry 30, where the defaults give 1.
  session->colourFormatSwitches = 15;
  session->cap47Value = 0;
  // Takes out two entries at once, 28 and 35.
  session->enableFpsLimit = 0;
  session->preferredH264Profiles = 2;
  session->preferredGraphicsMode = 3;
  // The same record is filled again by the later calls, so an entry that must be gone also shows
  // that nothing is left over from the call before.
  auto entries = Entries(BuildDefaultCapabilities(record, *session));
  EXPECT_EQ(entries.at(2)[5], 20);
  EXPECT_EQ(entries.at(13), (Bytes{0x3C, 0, 0, 0}));
  EXPECT_EQ(entries.at(30), (Bytes{0x0F, 0}));
  EXPECT_EQ(entries.at(24), (Bytes{7, 0, 2, 0}));
  EXPECT_EQ(entries.at(36), (Bytes{3, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(entries.count(47));
  EXPECT_FALSE(entries.count(28));
  EXPECT_FALSE(entries.count(35));

  session->enableOss = 0;
  // Entry 45 leaves out the leading 0: it carries 1 to 6 as 16-bit words and then 7 as a 32-bit
  // one, 16 bytes in all. Its presence also sets the second byte of entry 33.
  session->superResolution = {1, {0, 1, 2, 3, 4, 5, 6}, 7};
  entries = Entries(BuildDefaultCapabilities(record, *session));
  EXPECT_FALSE(entries.count(2));
  EXPECT_EQ(entries.at(45), (Bytes{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0, 0}));
  EXPECT_EQ(entries.at(33), (Bytes{0, 1, 0, 0, 0, 0}));

  // The super resolution values are still set; the switch alone withdraws entry 45 and clears the
  // byte in entry 33.
  session->imageScalingAllowed = 0;
  entries = Entries(BuildDefaultCapabilities(record, *session));
  EXPECT_FALSE(entries.count(45));
  EXPECT_EQ(entries.at(33), (Bytes{0, 0, 0, 0, 0, 0}));
}

TEST_F(ClientCapabilitiesTest, AnUpdateGoesOnlyToAServerThatTakesThemAndCarriesTheDisplaySize) {
  session->desktopWidth = 1024;
  session->desktopHeight = 768;
  // The server has not announced enhancedModeChange yet, so nothing may be sent.
  SendUpdatedCaps(session.get());
  EXPECT_TRUE(Packets().empty());

  session->capabilities.enhancedModeChange = 1;
  // A width of 70000 does not fit the packet's 16-bit field. The packet falls back to the
  // session's desktop size, 1024 = 0x0400 by 768 = 0x0300.
  platform.getMonitorLayout = [](base::Rect* bounds) { *bounds = {0, 0, 70000, 1080}; };
  SendUpdatedCaps(session.get());
  ASSERT_EQ(Packets().size(), 1u);
  const Bytes& packet = Packets()[0];
  ASSERT_GE(packet.size(), 9u);
  EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 7), (Bytes{30, 0, 0, 0x00, 0x04, 0x00, 0x03}));
  // Bytes 7 and 8 hold the length of the capability blocks, which start at byte 9 and run to the
  // end of the packet.
  const uint16_t n = static_cast<uint16_t>(packet[7] | packet[8] << 8);
  EXPECT_EQ(packet.size(), 9u + n);
  QxCapabilityRecord sent;
  ASSERT_TRUE(ParseCapabilities(std::span(packet).subspan(9), sent));
  EXPECT_EQ(sent.flags46.flags, 3u);

  // This size fits and replaces the desktop size: 1280 = 0x0500, 720 = 0x02D0.
  platform.getMonitorLayout = [](base::Rect* bounds) { *bounds = {0, 0, 1280, 720}; };
  SendUpdatedCaps(session.get());
  ASSERT_EQ(Packets().size(), 2u);
  EXPECT_EQ(Bytes(Packets()[1].begin(), Packets()[1].begin() + 7), (Bytes{30, 0, 0, 0x00, 0x05, 0xD0, 0x02}));
}

}  // namespace
}  // namespace protocol_test
