// The loss-tolerant video context commands and the video half of the uncached image worker, on a display that
// records what it is asked to decode.

#include <gtest/gtest.h>

#include "../protocol_fixture.h"
#include "../recording_display.h"
#include "display/video/fec_duplicate_filter.h"
#include "protocol/commands/image_blit_workers.h"
#include "protocol/commands/video_blit_worker.h"
#include "protocol/loss_tolerant/video_context_commands.h"

namespace {

using protocol_test::Bytes;

// Writes down each create, delete and decode request before answering it, so a refused or failed
// request is recorded as well. A test sets refuse, pictureReady or decodeFails first, runs a
// command, then compares the recorded lists.
class VideoDisplay : public protocol_test::RecordingDisplay {
 public:
  struct Decode {
    int32_t context;
    Bytes data;
    uint8_t flag;
  };
  struct RectangleDecode {
    uint32_t codec, colorFormat;
    base::Rect rectangle;
    float scale;
    std::vector<ovn::gfx::DecodeRegion> regions;
  };

  // Answers the create and both delete calls; the two decodes look only at decodeFails.
  bool refuse = false;
  // Reported only through the decode that has a ready argument; the rectangle decode has no such
  // answer.
  bool pictureReady = true;
  bool decodeFails = false;
  std::vector<std::pair<uint8_t, uint32_t>> createdContexts;  // id, colour format
  std::vector<base::Rect> createdRectangles;
  std::vector<uint8_t> deletedContexts;
  std::vector<base::Rect> deletedRectangles;
  std::vector<Decode> decodes;
  std::vector<RectangleDecode> rectangleDecodes;
  int flushes = 0;

  bool CmdCreateContext(uint8_t id, const base::Rect& rectangle, uint32_t colorFormat) override {
    createdContexts.push_back({id, colorFormat});
    createdRectangles.push_back(rectangle);
    return !refuse;
  }
  bool CmdDeleteContext(uint8_t id) override {
    deletedContexts.push_back(id);
    return !refuse;
  }
  bool CmdDeleteContext(const base::Rect& rectangle) override {
    deletedRectangles.push_back(rectangle);
    return !refuse;
  }
  // The overload for numbered contexts. It also checks what must hold for each such decode: the
  // H.264 codec, and flags with bit 0 set and bit 2 clear (mask 0x5, expected 0x1).
  bool DecodeAndRender(uint32_t, const uint8_t* data, uint32_t length, const ovn::gfx::DecodeContextKey& key,
                       uint8_t flag, uint8_t* ready, ovn::gfx::BlitImageParams& blit) override {
    EXPECT_EQ(blit.sourceCode, ovn::gfx::kVideoCodecH264);
    EXPECT_EQ(blit.flags & 0x5u, 0x1u);
    // The bytes are copied because the tests compare them after the command has returned.
    decodes.push_back({key.k0, Bytes(data, data + length), flag});
    *ready = pictureReady ? 1 : 0;
    return !decodeFails;
  }
  // The overload for a context known by its rectangle. The regions are copied, so a test can still
  // read them after the worker has set its list's count to 0.
  bool DecodeAndRender(uint32_t codec, uint32_t colorFormat, const uint8_t*, uint32_t, const base::Rect& rectangle,
                       float scale, const ovn::gfx::DecodeRegion* regions, uint8_t count,
                       const ovn::gfx::PictureDescription*, ovn::gfx::BlitImageParams&) override {
    rectangleDecodes.push_back({codec, colorFormat, rectangle, scale, {regions, regions + count}});
    return !decodeFails;
  }
  int32_t Flush(uint8_t, const ovn::gfx::WindowRecord*, ovn::gfx::FrameStatistics*) override {
    ++flushes;
    return 0;
  }
};

// An update with this flag is decoded at once in the tests below, although its reference, 0, was
// never sent. One with kDependent is held when the update it refers to has not come.
constexpr uint8_t kReference = 0x01;
constexpr uint8_t kDependent = 0x00;
constexpr uint32_t kNoTestStream = 0xFFFFFFFF;

class LossTolerantVideoTest : public protocol_test::ProtocolTest {
 protected:
  LossTolerantVideoTest() {
    session->display = &display;
    // The reset takes no session: what it clears would outlive this fixture. Several tests send
    // sequence 5 for context 1, so without this and the stream change below a later test would
    // meet what an earlier one left.
    ResetLossTolerantVideo();
    // The duplicate filter is the process's and restarts only on another stream: this one is none of the tests'.
    ovn::gfx::FecIsDuplicate(0, kNoTestStream);
  }
  // The display is a member and is destroyed before the base class, so the session must let go of
  // it here or the base would tear down with a dangling pointer.
  ~LossTolerantVideoTest() override { session->display = nullptr; }

  // Calls the handler directly, without the stream parser. The rectangle is fixed: origin 10, 20
  // and size 64 x 48, which the display must receive as the edges 10, 20, 74, 68.
  uint32_t Create(uint8_t id, uint8_t codec = 6, uint16_t flags = 0, uint8_t colorFormat = 0, uint8_t kind = 1) {
    QxCreateContextParams p;
    p.kind = kind;
    p.contextId = id;
    p.contextFlags = flags;
    p.codec = codec;
    p.colorFormat = colorFormat;
    p.left = 10;
    p.top = 20;
    p.width = 64;
    p.height = 48;
    return Qx2CmdVideocodecCreateContext(*session, p);
  }
  // Also bypasses the parser. The sequence is the update's own number, and the reference is the
  // number of the update it depends on; the duplicate filter and the holding of early updates both
  // work from these.
  uint32_t Update(uint8_t id, uint8_t flags, uint16_t sequence, uint16_t reference, const Bytes& payload,
                  uint16_t frameId = 1) {
    QxUpdateContextParams p;
    p.kind = 1;
    p.contextId = id;
    p.updateFlags = flags;
    p.sequence = sequence;
    p.reference = reference;
    p.frameId = frameId;
    p.payload = payload;
    p.payloadLength = uint32_t(payload.size());
    return Qx2CmdVideocodecUpdateContext(*session, p);
  }

  VideoDisplay display;
};

TEST_F(LossTolerantVideoTest, AContextIsMadeForItsRectangleAndColourFormat) {
  EXPECT_EQ(Create(3, 6, 0x0002, 9), kQxDone);
  ASSERT_EQ(display.createdContexts.size(), 1u);
  EXPECT_EQ(display.createdContexts[0], (std::pair<uint8_t, uint32_t>{3, ovn::gfx::kColorFormat13}));
  EXPECT_EQ(display.createdRectangles[0], (base::Rect{10, 20, 74, 68}));
  // Context flag 0x0002 asks for acknowledgement, which the session remembers for later updates.
  EXPECT_EQ(session->frameAcknowledge, 1);
  // Context flag 0x0001 turns the same command into a delete, and the other fields stay valid so
  // that only the flag decides.
  EXPECT_EQ(Create(3, 6, 0x0001), kQxDone);
  EXPECT_EQ(display.deletedContexts, std::vector<uint8_t>{3});
}

TEST_F(LossTolerantVideoTest, RefusedContextCommands) {
  EXPECT_EQ(Create(1, 7), kQxFailed);  // only H.264
  EXPECT_EQ(Create(1, 6, 0, 0, 2), kQxFailed);
  // Kind 0 succeeds without doing anything. The empty list below therefore proves two things: the
  // refused codec and kind never reached the display, and neither did this one.
  EXPECT_EQ(Create(1, 6, 0, 0, 0), kQxDone);
  EXPECT_TRUE(display.createdContexts.empty());
  display.refuse = true;
  EXPECT_EQ(Create(1), kQxFailed);
  EXPECT_EQ(Create(1, 6, 0x0001), kQxFailed);
  // With no display attached the command must fail cleanly instead of calling through a null
  // pointer.
  session->display = nullptr;
  EXPECT_EQ(Create(1), kQxFailed);
}

// CREATE_LOSSTOLERANT_CONTEXT from the stream: kind, block length, then the block, whose u16 fields widen and whose
// bytes past the fourteenth are skipped; a kind-1 block too short for its fields is refused, and so is kind 2, whose
// block the parser skips but the handler does not know.
TEST_F(LossTolerantVideoTest, TheCreateCommandIsReadFromItsBlock) {
  protocol_test::StreamBuilder b;
  // The block holds 14 bytes of fields: four single bytes and five u16 values. The last U16 makes
  // it 16, so the parser has to skip two bytes to find the next command.
  b.Command(0xCC).U8(1).U16(16).U8(4).U8(0).U16(0x0002).U8(6).U8(9).U16(10).U16(20).U16(64).U16(48).U16(0xFFFF);
  b.Command(0xCC).U8(0).U16(40).Raw(Bytes(40, 0xEE));  // kind 0: skipped unread, and nothing to do
  ASSERT_TRUE(Dispatch(b.Take()));
  ASSERT_EQ(display.createdContexts.size(), 1u);
  EXPECT_EQ(display.createdContexts[0], (std::pair<uint8_t, uint32_t>{4, ovn::gfx::kColorFormat13}));
  EXPECT_EQ(display.createdRectangles[0], (base::Rect{10, 20, 74, 68}));

  protocol_test::StreamBuilder shortBlock;
  // One byte short of the 14 that the fields need. Each bad block gets a stream of its own,
  // because a refused command makes the whole dispatch fail.
  shortBlock.Command(0xCC).U8(1).U16(13).Raw(Bytes(13, 1));
  EXPECT_FALSE(Dispatch(shortBlock.Take()));
  protocol_test::StreamBuilder otherKind;
  otherKind.Command(0xCC).U8(2).U16(40).Raw(Bytes(40, 0xEE));
  EXPECT_FALSE(Dispatch(otherKind.Take()));
  EXPECT_EQ(display.createdContexts.size(), 1u);
}

TEST(DecoderColorFormatTest, WireFormatsMapToDecoderFormats) {
  // Wire formats 7 to 10 map to 11 to 14, each four higher. Anything else falls back to 10,
  // including 11, the first value past the range.
  const std::pair<uint32_t, uint32_t> cases[] = {{7, 11}, {8, 12}, {9, 13}, {10, 14}, {3, 10}, {0, 10}, {11, 10}};
  for (const auto& [wire, decoder] : cases) EXPECT_EQ(GetDecoderColorFormat(wire), decoder) << wire;
}

TEST_F(LossTolerantVideoTest, AnUpdateBeforeItsReferenceIsHeldAndDecodedWithTheNextThatIsNot) {
  ASSERT_EQ(Update(200, kReference, 5, 0, {1, 2}), kQxDone);
  ASSERT_EQ(display.decodes.size(), 1u);
  // 200 does not fit a signed byte, so it arrives as 200 - 256 = -56.
  EXPECT_EQ(display.decodes[0].context, -56);                 // the number as a signed byte
  EXPECT_EQ(Update(200, kDependent, 7, 6, {3, 4}), kQxDone);  // its reference 6 has not come
  EXPECT_EQ(display.decodes.size(), 1u);
  // Reference 5 has been decoded, so this update may go ahead. The held bytes 3, 4 go in front of
  // its own 5 in a single decode, which keeps the stream in order.
  EXPECT_EQ(Update(200, kDependent, 8, 5, {5}), kQxDone);
  ASSERT_EQ(display.decodes.size(), 2u);
  EXPECT_EQ(display.decodes[1].data, (Bytes{3, 4, 5}));
  // One flush for each decode; the held update caused none.
  EXPECT_EQ(display.flushes, 2);
}

TEST_F(LossTolerantVideoTest, ADuplicateLeavesTheBuffersAlone) {
  ASSERT_EQ(Update(1, kReference, 5, 0, {1}), kQxDone);
  ASSERT_EQ(Update(1, kDependent, 6, 5, {2}), kQxDone);
  // The same sequence 6 again is answered as done but not decoded. Had it been taken as new, there
  // would be a third decode.
  ASSERT_EQ(Update(1, kDependent, 6, 5, {2}), kQxDone);
  EXPECT_EQ(display.decodes.size(), 2u);
}

TEST_F(LossTolerantVideoTest, AnUpdateWithoutAPictureDoesNotFlushAndAFailedDecodeFails) {
  display.pictureReady = false;
  // The decode succeeds but reports no picture, so there is nothing to show and no flush.
  ASSERT_EQ(Update(1, kReference, 5, 0, {1}), kQxDone);
  EXPECT_EQ(display.flushes, 0);
  display.decodeFails = true;
  EXPECT_EQ(Update(1, kReference, 6, 0, {2}), kQxFailed);
  display.decodeFails = false;
  ASSERT_EQ(Update(1, kReference, 7, 0, {3}), kQxDone);
  EXPECT_EQ(display.decodes.back().data, Bytes{3});  // the failed bytes were not kept
}

TEST_F(LossTolerantVideoTest, ADecodedUpdateIsAcknowledgedWhenTheContextAskedForIt) {
  session->capabilities.flags37 = {1, 0x1};
  session->forceFrameAckSubchannel = 0xFFFFFFFF;
  ASSERT_EQ(Create(1, 6, 0x0002), kQxDone);
  // Counted after the create, so the difference is what the update alone sent.
  const size_t before = Packets().size();
  ASSERT_EQ(Update(1, kReference, 5, 0, {1}, 3632), kQxDone);
  EXPECT_EQ(Packets().size(), before + 1);
  EXPECT_EQ(session->pendingPingRequest, 0);
  // The acknowledgement carries the update's frame id, 3632 here, chosen to differ from the
  // default of 1.
  EXPECT_EQ(session->lastPingRequestId, 3632u);
}

TEST_F(LossTolerantVideoTest, HeldBytesAreBoundedAndNothingOutlivesTheDrawing) {
  ASSERT_EQ(Update(1, kReference, 5, 0, {1}), kQxDone);
  ASSERT_EQ(Update(1, kDependent, 7, 6, {9, 9}), kQxDone);  // held
  const Bytes tooMuch(kMaxHeldVideoBytes, 0);
  // Reference 6 is still missing, so these bytes would have to be held too. Two are held already,
  // which would put the total two above kMaxHeldVideoBytes, and the update fails.
  EXPECT_EQ(Update(1, kDependent, 8, 6, tooMuch), kQxFailed);
  ResetLossTolerantVideo();
  ASSERT_EQ(Update(1, kReference, 1, 0, {4}), kQxDone);
  ASSERT_EQ(Update(1, kDependent, 2, 1, {5}), kQxDone);
  EXPECT_EQ(display.decodes.back().data, Bytes{5});  // the held bytes of before are gone
}

// The video half of the uncached image worker.
class VideoFrameTest : public LossTolerantVideoTest {
 protected:
  // Runs one frame through the worker, placed at 100, 50 with size 96 x 64, so the display sees
  // the edges 100, 50, 196, 114. headerFlags carries the colour code in its low bits, with the
  // scale code and the delete flag above them. The region list is filled anew each time because a
  // successful call leaves its count at 0.
  uint32_t Frame(uint32_t codec, uint32_t headerFlags, std::vector<std::array<uint32_t, 4>> regions = {{0, 0, 8, 8}},
                 uint8_t refresh = 0) {
    frame.codec = codec;
    frame.extra = headerFlags;
    frame.data = bytes;
    frame.colourLength = sizeof bytes;
    list.count = uint8_t(regions.size());
    list.flag = refresh;
    for (size_t i = 0; i < regions.size(); ++i) list.regions[i] = regions[i];
    QxUncachedBitmapParams p;
    p.description = {96, 64, ovn::gfx::kColorMode24Bpp};
    p.destX = 100;
    p.destY = 50;
    p.frame = &frame;
    p.regions = &list;
    const uint32_t status = GfxBitbltTrickWorkerAvoidCache(*session, p);
    if (status == kQxDone) {
      EXPECT_EQ(list.count, 0);
    }
    return status;
  }

  uint8_t bytes[4] = {0, 0, 1, 0x65};
  QxUncachedFrame frame;
  QxRegionList list;
};

TEST_F(VideoFrameTest, AFrameIsDecodedForItsRectangleWithItsRegionsAndScale) {
  // The shift binds tighter than the bitwise or: colour code 9 in the low bits, scale code 3 above
  // it. Code 3 gives a scale of 2.0, and code 1 further down gives 0.0.
  ASSERT_EQ(Frame(7, 9 | 3u << kVideoScaleShift, {{2, 4, 10, 12}}), kQxDone);
  ASSERT_EQ(display.rectangleDecodes.size(), 1u);
  const auto& d = display.rectangleDecodes[0];
  EXPECT_EQ(d.codec, 7u);
  EXPECT_EQ(d.colorFormat, ovn::gfx::kColorFormat13);
  EXPECT_EQ(d.rectangle, (base::Rect{100, 50, 196, 114}));
  EXPECT_EQ(d.scale, 2.0f);
  ASSERT_EQ(d.regions.size(), 1u);
  EXPECT_EQ(d.regions[0].right, 10u);
  ASSERT_EQ(Frame(7, 1u << kVideoScaleShift), kQxDone);
  EXPECT_EQ(display.rectangleDecodes.back().scale, 0.0f);
}

TEST_F(VideoFrameTest, ADeleteFlagDeletesTheContextAndDrawsNothing) {
  // A payload and a region are still supplied, so the empty decode list shows that the flag alone
  // stops the drawing.
  ASSERT_EQ(Frame(6, kVideoDeleteContext), kQxDone);
  EXPECT_EQ(display.deletedRectangles, std::vector<base::Rect>{(base::Rect{100, 50, 196, 114})});
  EXPECT_TRUE(display.rectangleDecodes.empty());
  display.refuse = true;
  EXPECT_EQ(Frame(6, kVideoDeleteContext), kQxFailed);
}

TEST_F(VideoFrameTest, ARefreshOrAnEmptyListDrawsTheWholeFrame) {
  // The refresh flag overrides the small region, and the empty list below has none to use. Both
  // become one region of the frame's own size, 96 x 64, relative to the frame and not to its
  // destination.
  ASSERT_EQ(Frame(6, 0, {{2, 2, 4, 4}}, 1), kQxDone);
  ASSERT_EQ(Frame(6, 0, {}), kQxDone);
  for (const auto& d : display.rectangleDecodes) {
    ASSERT_EQ(d.regions.size(), 1u);
    EXPECT_EQ(d.regions[0].right, 96u);
    EXPECT_EQ(d.regions[0].bottom, 64u);
  }
}

TEST_F(VideoFrameTest, WithProfileTwoTheSixtiethFrameIsDrawnWhole) {
  session->capabilities.profile = {1, 2};
  for (int i = 1; i <= 60; ++i) ASSERT_EQ(Frame(6, 0, {{2, 2, 4, 4}}), kQxDone);
  // Index 58 is the 59th frame and still has its own region; index 59 is the 60th and has the
  // whole width.
  EXPECT_EQ(display.rectangleDecodes[58].regions[0].right, 4u);
  EXPECT_EQ(display.rectangleDecodes[59].regions[0].right, 96u);
}

TEST_F(VideoFrameTest, AFailedFrameWithdrawsTheFormatItUsed) {
  display.decodeFails = true;
  session->capabilities.enhancedModeChange = 1;  // the server takes capability updates
  // One failed frame and the session state it must leave. The switches start at 0xE: code 7 clears
  // 0x2, code 8 clears 0x4 and code 9 clears 0x8. Codec 7 gives up enableH265 whatever the colour
  // code, while codec 9 gives up enableAv1 only with code 0.
  struct Case {
    uint32_t codec, colourCode;
    uint32_t switchesAfter;
    uint8_t h265After, av1After;
    bool capsSent;
  };
  const Case cases[] = {
      {6, 0, 0xE, 1, 1, false},  // H.264 in the base format withdraws nothing
      {6, 9, 0x6, 1, 1, true},  {6, 7, 0xC, 1, 1, true}, {7, 9, 0xE, 0, 1, true},
      {7, 0, 0xE, 0, 1, true},  {9, 0, 0xE, 1, 0, true}, {9, 8, 0xA, 1, 1, true},
  };
  for (const Case& c : cases) {
    // Restored for each case, since the one before may have withdrawn a format.
    session->colourFormatSwitches = 0xE;
    session->enableH265 = 1;
    session->enableAv1 = 1;
    const size_t before = Packets().size();
    // The worker answers done although the decode failed; the failure shows only in the withdrawn
    // format and the packet that announces it.
    EXPECT_EQ(Frame(c.codec, c.colourCode), kQxDone);
    EXPECT_EQ(session->colourFormatSwitches, c.switchesAfter) << c.codec << "/" << c.colourCode;
    EXPECT_EQ(session->enableH265, c.h265After) << c.codec << "/" << c.colourCode;
    EXPECT_EQ(session->enableAv1, c.av1After) << c.codec << "/" << c.colourCode;
    EXPECT_EQ(Packets().size() > before, c.capsSent) << c.codec << "/" << c.colourCode;
  }
}

}  // namespace
