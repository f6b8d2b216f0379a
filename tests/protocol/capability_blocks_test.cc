/*
 * Builds capability blocks byte by byte and checks that parsing fills a QxCapabilityRecord from
 * them and that writing gives the expected bytes. Entry frames one payload, Block puts a header
 * before a list of entries, and Concat chains blocks, so a test can bend a single length or count
 * and leave the rest intact. WriteAll goes the other way, from record to bytes, and the round-trip
 * tests parse its result and write it once more. Numbers wider than a byte are little-endian.
 */
#include "protocol/capabilities/capability_blocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/byte_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One entry: u16 length (payload + 4), u16 id, payload.
Bytes Entry(uint16_t id, const Bytes& payload) {
  base::ByteWriter e;
  e.U16(static_cast<uint16_t>(payload.size() + 4)).U16(id).Bytes(payload);
  return e.Take();
}

// The fixed header is four bytes: the flag that another block follows, a one-byte entry count, and
// the header's own length. A length of 6 adds two zero bytes before the first entry; a length
// below 4 adds none and goes out as given, which makes a malformed header.
Bytes Block(bool more, const std::vector<Bytes>& entries, uint16_t headerLength = 4) {
  base::ByteWriter b;
  b.U8(more).U8(static_cast<uint8_t>(entries.size())).U16(headerLength);
  if (headerLength > 4) b.Zeros(headerLength - 4);
  for (const auto& e : entries) b.Bytes(e);
  return b.Take();
}

Bytes Concat(const Bytes& a, const Bytes& b) {
  return base::ByteWriter().Bytes(a).Bytes(b).Take();
}

// A null buffer of size 0 asks for the size alone; the second call must then report the same
// number, or the two passes disagree about the layout. EXPECT is used because ASSERT cannot leave
// a function that returns a value.
Bytes WriteAll(const QxCapabilityRecord& record) {
  const uint32_t size = QxWriteAllCaps(nullptr, 0, record);
  Bytes out(size);
  EXPECT_EQ(QxWriteAllCaps(out.data(), size, record), size);
  return out;
}

TEST(CapabilityBlocks, TooShortDataFailsAndAnEmptyLastBlockSucceeds) {
  QxCapabilityRecord record;
  EXPECT_FALSE(ParseCapabilities(Bytes{0, 0, 4}, record));
  // The stale 1 shows that parsing resets the record: an empty block brings palNoRedraw back to 0.
  record.palNoRedraw = 1;
  EXPECT_TRUE(ParseCapabilities(Bytes{0, 0, 4, 0}, record));
  EXPECT_EQ(record.palNoRedraw, 0);
  EXPECT_FALSE(QxParseCaps({}, record));
}

TEST(CapabilityBlocks, LongHeadersSeveralBlocksAndUnknownIdsAreWalked) {
  // The 6 puts two filler bytes before the first entry, and the set flag makes the walk go on to
  // the second block. Id 300 must be stepped over by its length, 5 bytes, or the second block
  // would be read from the wrong place.
  const Bytes data = Concat(Block(true, {Entry(3, {}), Entry(5, {1, 2}), Entry(300, {9})}, 6),
                            Block(false, {Entry(18, {}), Entry(27, {0x34, 0x12})}));
  QxCapabilityRecord record;
  ASSERT_TRUE(ParseCapabilities(data, record));
  EXPECT_EQ(record.palNoRedraw, 1);
  EXPECT_EQ(record.hashHandles, 1);
  EXPECT_EQ(record.textTracking.present, 1);
  EXPECT_EQ(record.textTracking.value, 0x1234);
}

TEST(CapabilityBlocks, MalformedEntriesFailTheWalkAndKeepWhatCameBefore) {
  QxCapabilityRecord record;
  // Appends four bytes that read as length 3, id 14. An entry's length counts its own four-byte
  // head, so 3 is too small for any entry.
  Bytes shortEntry = Concat(Block(false, {Entry(3, {})}), {3, 0, 14, 0});
  // Byte 1 is the entry count; left at 1, the walk would end before the bad entry.
  shortEntry[1] = 2;
  EXPECT_FALSE(ParseCapabilities(shortEntry, record));
  EXPECT_EQ(record.palNoRedraw, 1);

  // The entry is really 6 bytes long, and byte 4 is the low half of its length, just behind the
  // block header.
  Bytes pastEnd = Block(false, {Entry(27, {1, 2})});
  pastEnd[4] = 9;  // the entry claims more than there is
  EXPECT_FALSE(ParseCapabilities(pastEnd, record));

  // A header length of 3 does not even cover the four fixed bytes.
  EXPECT_FALSE(ParseCapabilities(Block(false, {}, 3), record));
  EXPECT_FALSE(ParseCapabilities(Block(true, {Entry(3, {})}), record));  // promises a block that never comes
}

TEST(CapabilityBlocks, PayloadRulesOfSingleIds) {
  QxCapabilityRecord r;
  // The walk succeeds although several payloads are unusable: a bad payload costs its own
  // capability, not the block. The expectations below follow the order of the entries.
  ASSERT_TRUE(ParseCapabilities(
      Block(false, {Entry(26, {1, 2}), Entry(35, {}), Entry(10, {70, 0}), Entry(13, {0x3F, 0}), Entry(23, {9, 0, 0, 0}),
                    Entry(30, {0x10, 0}), Entry(24, {0xFF, 0xFF, 0x0A, 0xFF})}),
      r));
  EXPECT_EQ(r.imageDirtyRegion.present, 0);
  EXPECT_EQ(r.fpsLimitV2.present, 0);
  // The payload counts in thousands: 70 * 1000 = 70000, and 70000 - 65536 = 4464.
  EXPECT_EQ(r.jpegThreshold.value, 4464);  // 70000 kept in 16 bits
  EXPECT_EQ(r.codecs, 0u);                 // a two-byte id 13 clears its bits and sets none
  EXPECT_EQ(r.profile.present, 1);
  EXPECT_EQ(r.profile.value, 0u);
  EXPECT_EQ(r.h264ColorFormat.present, 0);
  // Both words keep their low three bits: 0xFFFF & 7 = 7 and 0xFF0A & 7 = 2.
  EXPECT_EQ(r.h264Profiles.first, 7);
  EXPECT_EQ(r.h264Profiles.second, 2);

  QxCapabilityRecord threshold;
  // Writing divides by 1000 and drops the rest, 4464 / 1000 = 4, so a threshold that wrapped does
  // not go out as the 70 it was read from.
  threshold.jpegThreshold = {1, 4464};
  EXPECT_EQ(WriteAll(threshold), (Bytes{0, 1, 4, 0, 6, 0, 10, 0, 4, 0}));
}

TEST(CapabilityBlocks, MonitorInformationKeepsNineMonitorsAndSaneIndexes) {
  // Eight head bytes, with the count 12 in byte 4. Nine monitors are kept, so index 9 is as much
  // out of range as 200, and both are replaced by 0.
  Bytes payload{8, 0, 0, 0, 12, 9, 200, 1};
  // 16 bytes a monitor: left 0xFFFF is -1 as a signed word, top 0, right 0x0780 = 1920, bottom
  // 0x0438 = 1080, then eight zero bytes.
  for (int i = 0; i < 12; ++i)
    payload = Concat(payload, {0xFF, 0xFF, 0, 0, 0x80, 0x07, 0x38, 0x04, 0, 0, 0, 0, 0, 0, 0, 0});
  QxCapabilityRecord r;
  ASSERT_TRUE(ParseCapabilities(Block(false, {Entry(17, payload)}), r));
  EXPECT_EQ(r.monitors.count, 9);
  EXPECT_EQ(r.monitors.primary, 0);
  EXPECT_EQ(r.monitors.preferredLaunch, 0);
  EXPECT_EQ(r.monitors.first[8].left, -1);
  EXPECT_EQ(r.monitors.first[8].right, 1920);

  // Room for eight monitors while the count still says 12. Even the nine that would be kept do not
  // fit, so the list comes back empty but the capability stays present.
  payload.resize(8 + 16 * 8);
  ASSERT_TRUE(ParseCapabilities(Block(false, {Entry(17, payload)}), r));
  EXPECT_EQ(r.monitors.present, 1);
  EXPECT_EQ(r.monitors.count, 0);
}

TEST(CapabilityBlocks, WriteAllOfOnlyPaletteNoRedraw) {
  QxCapabilityRecord r;
  r.palNoRedraw = 1;
  uint8_t out[8] = {};
  EXPECT_EQ(QxWriteAllCaps(out, sizeof out, r), 8u);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{0, 1, 4, 0, 4, 0, 3, 0}));
  uint8_t recordFirst[8] = {};
  EXPECT_EQ(QxWriteAllCaps(r, recordFirst, sizeof recordFirst), 8u);
  EXPECT_EQ(Bytes(recordFirst, recordFirst + 8), Bytes(out, out + 8));

  // One byte too few: the needed size is still returned and nothing is written, not even the
  // header, so the ones survive.
  uint8_t shortOut[7] = {1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(QxWriteAllCaps(shortOut, sizeof shortOut, r), 8u);
  EXPECT_EQ(Bytes(shortOut, shortOut + 7), Bytes(7, 1));
  // A record with nothing to offer takes 0 bytes rather than an empty block.
  EXPECT_EQ(QxWriteAllCaps(out, sizeof out, QxCapabilityRecord{}), 0u);
}

TEST(CapabilityBlocks, WrittenRecordReadsBackTheSame) {
  QxCapabilityRecord r;
  r.oss = {1, 512, 0x18, 8, 8, 1u << 20, 0xFFFF, 0xFFFF};
  r.codecs = 0x73;
  r.monitors.present = 1;
  // Both indexes below must stay under this count, or reading would replace them by 0.
  r.monitors.count = 2;
  r.monitors.primary = 1;
  r.monitors.preferredLaunch = 1;
  r.monitors.first[1] = {-1280, 0, 0, 1024};
  r.dpi = {1, 3, 2, {96, 144}, {100, 150}};
  r.gdiPlus = 7;
  r.flags47 = {1, 13};
  const Bytes written = WriteAll(r);
  QxCapabilityRecord back;
  ASSERT_TRUE(ParseCapabilities(written, back));
  EXPECT_EQ(back.oss.totalMemory, 1u << 20);
  // Block header 4, entry header 4, then the sixth payload byte; the offset holds because the oss
  // entry is written first.
  EXPECT_EQ(written[4 + 4 + 5], 20);  // the memory as a power of two
  EXPECT_EQ(back.codecs, 0x73u);
  EXPECT_EQ(back.monitors.first[1].left, -1280);
  EXPECT_EQ(back.monitors.primary, 1);
  EXPECT_EQ(back.dpi.second[1], 150);
  EXPECT_EQ(back.gdiPlus, 7u);
  EXPECT_EQ(back.flags47.flags, 13u);
  // Comparing bytes also covers the written fields that have no expectation of their own.
  EXPECT_EQ(WriteAll(back), written);
}

// The capabilities that only the server sends: what the client would write of them reads back the same, and a
// payload one byte short of its layout leaves the capability absent.
TEST(CapabilityBlocks, ServerOnlyCapabilitiesReadBackAndRefuseShortPayloads) {
  QxCapabilityRecord r;
  r.ssb = {1, 3, 4};
  r.resizeImage = 1;
  r.lvbCheck = {1, {1, 2, 3, 4}, 0x01020304, 0xA0B0C0D0};
  r.modeUpdateStyle = 2;
  r.lossTolerantContext = {1, {5, 6, 7, 0xFFFFFFFF}};
  r.imageScaling = {1, {10, 20, 30, 40, 50, 60}, 0x12345678};
  const Bytes written = WriteAll(r);
  QxCapabilityRecord back;
  ASSERT_TRUE(ParseCapabilities(written, back));
  EXPECT_EQ(back.ssb.second, 4);
  EXPECT_EQ(back.resizeImage, 1);
  EXPECT_EQ(back.lvbCheck.bytes[3], 4);
  EXPECT_EQ(back.lvbCheck.second, 0xA0B0C0D0u);
  EXPECT_EQ(back.modeUpdateStyle, 2u);
  EXPECT_EQ(back.lossTolerantContext.values[3], 0xFFFFFFFFu);
  EXPECT_EQ(back.imageScaling.values[5], 60);
  EXPECT_EQ(back.imageScaling.last, 0x12345678u);
  EXPECT_EQ(WriteAll(back), written);

  // One fixed-size capability: the payload length that makes it present, and a test for its
  // presence. A plain function pointer will do because the lambdas below capture nothing.
  struct Layout {
    uint16_t id;
    size_t bytes;
    bool (*present)(const QxCapabilityRecord&);
  };
  const Layout layouts[] = {
      {1, 2, [](const QxCapabilityRecord& c) { return c.ssb.present != 0; }},
      {15, 12, [](const QxCapabilityRecord& c) { return c.lvbCheck.present != 0; }},
      {38, 16, [](const QxCapabilityRecord& c) { return c.lossTolerantContext.present != 0; }},
      {45, 16, [](const QxCapabilityRecord& c) { return c.imageScaling.present != 0; }},
  };
  for (const Layout& layout : layouts) {
    QxCapabilityRecord full, cut;
    ASSERT_TRUE(ParseCapabilities(Block(false, {Entry(layout.id, Bytes(layout.bytes, 1))}), full));
    EXPECT_TRUE(layout.present(full)) << layout.id;
    // The entry's length agrees with its shorter payload, so the walk itself succeeds; the
    // capability alone is dropped.
    ASSERT_TRUE(ParseCapabilities(Block(false, {Entry(layout.id, Bytes(layout.bytes - 1, 1))}), cut));
    EXPECT_FALSE(layout.present(cut)) << layout.id;
  }
}

}  // namespace
