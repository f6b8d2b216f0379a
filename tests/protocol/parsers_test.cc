// Each command's operands, read by the dispatcher: an accepted command must consume exactly its operands, so that
// the stopwatch command behind it still runs; a rejected one ends the session.

#include <gtest/gtest.h>

#include "protocol_fixture.h"

namespace protocol_test {
namespace {

// The command holds the code and its operands without the stopwatch command, which the test
// appends.
struct ParserCase {
  const char* what;
  Bytes command;
  bool accepted;
};

// One builder serves all cases, so each relies on Take leaving it empty for the next.
std::vector<ParserCase> Cases() {
  StreamBuilder b;
  std::vector<ParserCase> cases;
  auto add = [&](const char* what, StreamBuilder& builder, bool accepted) {
    cases.push_back({what, builder.Take(), accepted});
  };
  add("screen copy reading a source", b.Command(0xA2).U8(0xCC).RelRect(0, 0, 4, 4).Delta(8, 8), true);
  // Same operands as above, but raster operation 0xF0 uses no source, so a screen copy has nothing
  // to copy.
  add("screen copy without a source", b.Command(0xA2).U8(0xF0).RelRect(0, 0, 4, 4).Delta(8, 8), false);
  add("path of two segments",
      b.Command(0xA5).U8(0x81).Delta(3, 3).U16(1).Delta(1, 1).Delta(2, 2).Delta(3, 3).Delta(4, 4), true);
  add("path of subpaths",
      b.Command(0xA5).U8(0x90).Rgb(1, 2, 3).Delta(0, 0).U8(0).U8(1).U8(1).U8(0x41).U8(0x00).Var(300), true);
  add("path of an unknown kind", b.Command(0xA5).U8(0x82).Delta(0, 0), false);
  // Announces 65535 segments and sends none; the count must be held against the bytes that remain.
  add("path claiming more segments than it carries", b.Command(0xA5).U8(0x81).Delta(0, 0).U16(0xFFFF), false);
  add("gradient of two rectangles",
      b.Command(0xC4)
          .Var(0)
          .U8(0)
          .Var(2)
          .Delta(0, 0)
          .U16(1)
          .U16(2)
          .U16(3)
          .Delta(5, 5)
          .U16(4)
          .U16(5)
          .U16(6)
          .Var(1)
          .Var(0)
          .Var(1),
      true);
  // 268435456 vertices are announced with no vertex data behind them, so the count alone has to
  // lead to the refusal.
  add("gradient of a vast vertex count", b.Command(0xC4).Var(0).U8(0).Var(0x10000000), false);
  add("gradient with more vertices than bytes", b.Command(0xC4).Var(0).U8(2).Var(1000).Delta(0, 0), false);
  add("gradient of an unknown mode", b.Command(0xC4).Var(0).U8(3).Var(0), false);
  add("disambiguation bits at the limit", b.Command(0xC1).Var(16320).Raw(Bytes(2040, 0xA5)), true);
  // 16321 bits round up to 2041 bytes, and those are sent, so it is the limit that refuses them
  // and not a short buffer.
  add("disambiguation bits beyond the limit", b.Command(0xC1).Var(16321).Raw(Bytes(2041, 0xA5)), false);
  // Rounded up in 32 bits, 0xFFFFFFFF + 7 wraps to 6 and gives 0 bytes, which would make the
  // command look complete without any data.
  add("purge bits wrapping past 32 bits", b.Command(0xAD).Var(0xFFFFFFFF), false);
  add("cache object", b.Command(0xA6).Var(3).Raw({1, 2, 3}), true);
  add("cache object longer than the buffer", b.Command(0xA6).Var(0x7FFFFFFF).Raw({1, 2, 3}), false);
  add("recovery marker", b.Command(0xB0).Raw(Bytes(20, 0)), true);
  add("reducer of mode 4", b.Command(0xBB).Raw(Bytes(16, 0)).U8(4), true);
  add("reducer of mode 5", b.Command(0xBB).Raw(Bytes(16, 0)).U8(5), false);
  // An unknown kind is passed over by its length, whereas a known kind must also be long enough.
  add("loss-tolerant context of an unknown kind", b.Command(0xCC).U8(2).U16(40).Raw(Bytes(40, 7)), true);
  add("loss-tolerant context too short for its kind", b.Command(0xCC).U8(1).U16(13).Raw(Bytes(13, 7)), false);
  add("loss-tolerant update", b.Command(0xCD).U8(1).U16(10).Raw(Bytes(10, 7)), true);
  add("round trip started in short form", b.Command(0xC9).U16(2).U16(1).U32(2).U32(1).U16(500), true);
  add("round trip whose ping entry lacks its id", b.Command(0xC9).U16(4).U16(1).U32(9).U32(1).U8(1), false);
  add("round trip entries of other types", b.Command(0xC9).U16(6).U16(2).U16(0).U32(8).U32(3).U32(10).U32(5).U16(0),
      true);
  add("ping request", b.Command(0xCB).U16(7).U16(2).U16(1).U32(8).U32(3), true);
  add("screen capture request", b.Command(0xD0).U32(1).U32(0).Delta(0, 0).Delta(100, 50), true);
  add("text tracking delete", b.Command(0xC7).Pair(10, 10).Delta(1, 1), true);
  add("frame metrics with a source", b.Command(0xC0).U8(1).U8(0x07).U8(9).U32(5).Var(1).Var(2).Var(3), true);
  add("surface creation", b.Command(0xB4).Var(1).Pair(64, 64), true);
  add("sync point", b.Command(0xCE), true);
  add("end of frame", b.Command(0xBE).U8(0), true);
  add("text mode", b.Command(0x98), true);
  add("INIT of an unknown colour mode",
      b.Command(0x90).U8(2).U32(1).U8(11).Pair(640, 480).Var(22).Var(14).Var(4096).Var(0).Var(0), false);
  // 0x20000000 is within the object limit of 1 << 30 set by the test, but times 8 it is 2^32,
  // which is 0 in 32 bits and would seem to fit any cache.
  add("INIT whose object length times 8 wraps",
      b.Command(0x90).U8(2).U32(1).U8(5).Pair(640, 480).Var(22).Var(14).Var(0x20000000).Var(0).Var(0), false);
  // 100 bytes are announced; the two sent here and the stopwatch command behind them do not come
  // near that.
  add("INIT of version 3 whose capabilities run past the buffer",
      b.Command(0x90).U8(3).U32(1).U8(5).Pair(640, 480).Var(22).Var(14).Var(4096).Var(0).Var(0).U16(100).U16(0), false);
  return cases;
}

class ParserTest : public ProtocolTest {};

TEST_F(ParserTest, AcceptedOperandsAreConsumedExactlyAndRejectedOnesEndTheSession) {
  for (const ParserCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    // A rejected case ends its session, so every case gets a new one, with the limits its operands
    // are checked against.
    session = std::make_unique<QxSessionContext>();
    session->platform = &platform;
    session->desktopColourCode = 7;
    session->handlePowerLimit = 15;
    session->maxObjectSizeLimit = 1u << 30;
    session->ignoreExecutionErrors = 1;  // handlers without a display may fail; the operands are what is tested
    Recorder().packets.clear();
    StreamBuilder stream;
    // If a command consumed too much or too little, this one would be misread and its answer with
    // the number 7 would not come.
    stream.Raw(c.command).Command(0xAF).U16(7);
    EXPECT_EQ(Dispatch(stream.Take()), c.accepted);
    if (c.accepted) {
      // Stops the test before back() is called on an empty list. The last packet is the one
      // compared because the command under test may send packets of its own.
      ASSERT_FALSE(Packets().empty());
      EXPECT_EQ(Packets().back(), (Bytes{20, 7, 0, 0, 0, 0, 0}));
    } else {
      // Handler failures are ignored here, so this status shows that reading the operands failed.
      EXPECT_EQ(session->protocolStatus, kQxParseFailed);
    }
  }
}

// Kept out of the table because the stopwatch command appended there would be read as the missing
// segment count. Only at the end of the buffer may the count be left out.
TEST_F(ParserTest, APathOfSegmentsMayEndRightAfterItsStartPoint) {
  session->ignoreExecutionErrors = 1;
  EXPECT_TRUE(Dispatch(StreamBuilder().Command(0xA5).U8(0x81).Delta(3, 3).Take()));
}

}  // namespace
}  // namespace protocol_test
