/*
 * Runs the stream readers over short byte arrays and checks the decoded value, the bytes left in
 * the reader and the stream's last point. StreamOver ties the bytes, a session and a stream
 * together for one case. The last point matters because coordinates and short rectangles are read
 * relative to it and move it, while colours depend on the session's colour mode instead.
 */
#include "protocol/command_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/images/bitmap_receive.h"
#include "protocol/session_context.h"

namespace {

// The reader points into bytes and the stream points at this object's own session, so an instance
// must stay where it was built: a copy would still read through the original.
struct StreamOver {
  explicit StreamOver(std::vector<uint8_t> data, uint32_t colourMode = 7) : bytes(std::move(data)) {
    session.desktopColourCode = colourMode;
    stream.reader = base::ByteReader(bytes.data(), bytes.size());
    stream.session = &session;
  }
  std::vector<uint8_t> bytes;
  QxSessionContext session;
  QxCommandStream stream;
};

struct PairCase {
  std::vector<uint8_t> bytes;
  uint32_t a, b;
};

TEST(CommandStream, PackedPairReadsEveryForm) {
  // The top two bits of the first byte choose the form, and b comes before a. 0x2A is 00 101 010:
  // b = 5, a = 2. 0x45 keeps six bits for b, 5, and a whole byte for a. The longer forms are
  // big-endian with 14 and 30 bits for b: 0x8102 gives 0x102.
  const PairCase cases[] = {
      {{0x2A}, 2, 5},
      {{0x45, 0x10}, 16, 5},
      {{0x81, 0x02, 0x03, 0x04}, 0x304, 0x102},
      {{0xC1, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0x05060708, 0x01020304},
  };
  for (const auto& c : cases) {
    StreamOver s(c.bytes);
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(StreamReadPackedPair(s.stream, a, b));
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_TRUE(s.stream.reader.AtEnd());
  }
}

struct DeltaCase {
  std::vector<uint8_t> bytes;
  int32_t dx, dy;
};

TEST(CommandStream, DeltaPairReadsEveryFormWithBothSigns) {
  // A single byte holds a signed five-bit value: 0x1F is dx = -1, and with bit 0x20 set, 0x3F is
  // dy = -1. In the two-byte cases that bit works the other way round: 0x60 puts the 0xFE, -2,
  // into dx and 0x40 into dy. The longer forms put dy first, so 0xBFFF is fourteen one bits, dy =
  // -1.
  const DeltaCase cases[] = {
      {{0x1F}, -1, 0},
      {{0x3F}, 0, -1},
      {{0x05}, 5, 0},
      {{0x60, 0xFE}, -2, 0},
      {{0x40, 0xFE}, 0, -2},
      {{0x81, 0x02, 0xFF, 0xFE}, -2, 0x102},
      {{0xBF, 0xFF, 0x00, 0x10}, 16, -1},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x01}, INT32_MIN + 1, -1},
  };
  for (const auto& c : cases) {
    StreamOver s(c.bytes);
    // Starting from 7 shows that an expected 0 was really written.
    int32_t dx = 7, dy = 7;
    ASSERT_TRUE(StreamReadDeltaPair(s.stream, dx, dy));
    EXPECT_EQ(dx, c.dx) << int(c.bytes[0]);
    EXPECT_EQ(dy, c.dy) << int(c.bytes[0]);
  }
}

TEST(CommandStream, VarUIntStopsAfterFiveBytes) {
  // Five bytes of seven bits already fill 32 bits, so the fifth ends the number even with its
  // continuation bit set, and 0x01 stays unread.
  StreamOver s({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  uint32_t value = 0;
  ASSERT_TRUE(StreamReadVarUInt(s.stream, value));
  EXPECT_EQ(value, 0xFFFFFFFFu);
  EXPECT_EQ(s.stream.reader.Remaining(), 1u);

  // The low group comes first: 0x2C + (2 << 7) = 44 + 256 = 300.
  StreamOver two({0xAC, 0x02});
  ASSERT_TRUE(StreamReadVarUInt(two.stream, value));
  EXPECT_EQ(value, 300u);
}

TEST(CommandStream, ShortReadsFailWithoutReadingPastTheEnd) {
  // 0x81 announces the four-byte form, but three of its bytes are missing.
  StreamOver pair({0x81});
  uint32_t a = 0, b = 0;
  EXPECT_FALSE(StreamReadPackedPair(pair.stream, a, b));

  StreamOver fixed({0x01, 0x02, 0x03});
  uint32_t word = 0;
  EXPECT_FALSE(StreamReadU32(fixed.stream, word));
  // A failed fixed-size read takes nothing. The same holds for a failed skip, or skipping the
  // three bytes afterwards could not succeed.
  EXPECT_EQ(fixed.stream.reader.Remaining(), 3u);
  EXPECT_FALSE(StreamSkip(fixed.stream, 4));
  EXPECT_TRUE(StreamSkip(fixed.stream, 3));

  // Both bytes announce another one, and the data ends.
  StreamOver var({0x80, 0x80});
  EXPECT_FALSE(StreamReadVarUInt(var.stream, word));
}

TEST(CommandStream, RelativePointOutOfRangeKeepsTheLastPoint) {
  // The delta is (0, 0), so it is the resulting point that is refused: y = 0x20000000 is out of
  // range even without moving.
  StreamOver s({0x80, 0x00, 0x00, 0x00});
  s.stream.SetLastPoint({3, 0x20000000});
  int32_t x = 0, y = 0;
  EXPECT_FALSE(StreamReadCoordinates(s.stream, x, y));
  EXPECT_EQ(s.stream.LastPoint(), (QxPoint{3, 0x20000000}));

  StreamOver ok({0x05});
  ok.stream.SetLastPoint({10, 20});
  ASSERT_TRUE(StreamReadCoordinates(ok.stream, x, y));
  EXPECT_EQ(ok.stream.LastPoint(), (QxPoint{15, 20}));
}

TEST(CommandStream, RectangleShortMovesOnlyTheOrigin) {
  // delta (+2, 0), size (3, 4): origin (12, 20), far corner (15, 24).
  StreamOver s({0x02, 0x23});
  // The last point ends at the origin and not at the far corner, so the next relative rectangle
  // counts from (12, 20).
  s.stream.SetLastPoint({10, 20});
  QxRect rect;
  ASSERT_TRUE(StreamReadRectangleShort(s.stream, rect));
  EXPECT_EQ(rect, (QxRect{12, 20, 15, 24}));
  EXPECT_EQ(s.stream.LastPoint(), (QxPoint{12, 20}));

  StreamOver empty({0x00, 0x00});
  ASSERT_TRUE(StreamReadRectangleShort(empty.stream, rect));
  EXPECT_EQ(rect, (QxRect{0, 0, 0, 0}));
}

TEST(CommandStream, RectangleWhoseFarCornerWrapsIsInvalid) {
  // origin (0x7FFFFFF0, 0), width 0x20: right wraps below left.
  StreamOver s({0xC0, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xF0, 0x84, 0x00, 0x00, 0x20});
  // 0x7FFFFFF0 + 0x20 = 0x80000010, which is negative as a signed 32-bit number.
  QxRect rect;
  EXPECT_FALSE(StreamReadRectangle(s.stream, rect));
}

TEST(CommandStream, ColourFollowsTheSessionColourMode) {
  QxColor color;
  StreamOver paletted({0x07}, 4);
  ASSERT_TRUE(StreamReadColor(paletted.stream, color));
  EXPECT_EQ(color.redOrIndex, 7);
  EXPECT_EQ(color.kind, ovn::gfx::ColorKind::kPaletteIndex);

  StreamOver rgb15({0x1F, 0x7C}, 6);  // 0x7C1F: red 31, green 0, blue 31
  ASSERT_TRUE(StreamReadColor(rgb15.stream, color));
  EXPECT_EQ(color, (QxColor{0xFF, 0x00, 0xFF, ovn::gfx::ColorKind::kDirect}));

  StreamOver rgb24({1, 2, 3}, 7);
  ASSERT_TRUE(StreamReadColor(rgb24.stream, color));
  EXPECT_EQ(color, (QxColor{1, 2, 3, ovn::gfx::ColorKind::kDirect}));

  // These modes have no colour layout: the read fails before it takes a byte.
  for (uint32_t mode : {0u, 8u, 14u}) {
    StreamOver none({1, 2, 3, 4}, mode);
    EXPECT_FALSE(StreamReadColor(none.stream, color));
    EXPECT_EQ(none.stream.reader.Remaining(), 4u);
  }
}

TEST(CommandStream, AdvanceStreamCheckedCopiesOutOnlyWhatTheStreamHolds) {
  StreamOver s({1, 2, 3, 4});
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // A count of 0 needs no destination and leaves the stream where it is.
  EXPECT_TRUE(AdvanceStreamChecked(s.session, nullptr, s.stream, 0));
  EXPECT_EQ(s.stream.reader.Remaining(), 4u);
  ASSERT_TRUE(AdvanceStreamChecked(s.session, out, s.stream, 3));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 3, 0xEE}));
  EXPECT_EQ(s.stream.reader.Remaining(), 1u);
  EXPECT_FALSE(AdvanceStreamChecked(s.session, out, s.stream, 2));
  EXPECT_EQ(out[3], 0xEE);
}

}  // namespace
