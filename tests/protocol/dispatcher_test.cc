/*
 * Hands whole buffers to the dispatcher and watches the result, the session's status, the packets
 * sent upstream and what the recorder saw. A stopwatch stop placed behind another command serves
 * as a probe, since it answers with a packet if it runs. A failure leaves a status in the session
 * that refuses later buffers, so many tests replace the session before they go on. The three
 * ignore flags for parsing, validation and execution errors decide which failures are let through,
 * and several tests repeat one buffer under different flags.
 */
#include "protocol/dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

#include "protocol_fixture.h"

namespace protocol_test {
namespace {

constexpr uint8_t kHidePointer = 0x92;
constexpr uint8_t kRestorePointer = 0xBC;
// Takes one operand byte, which is why the buffers below end in a 0 after it.
constexpr uint8_t kEndOfFrame = 0xBE;
constexpr uint8_t kSolidFill = 0x9C;
constexpr uint8_t kStartStopwatch = 0xAE;
constexpr uint8_t kStopStopwatch = 0xAF;
constexpr uint8_t kWriteDiskObjects = 0xAA;
constexpr uint8_t kLossTolerantPayload = 0xCF;

// A command that answers upstream, so that a test sees whether it ran.
StreamBuilder& Stop(StreamBuilder& b, uint16_t id) {
  // The id need not belong to a started stopwatch: a stop without a start answers too, so the
  // number of packets is the number of stops that ran.
  return b.Command(kStopStopwatch).U16(id);
}

class DispatcherTest : public ProtocolTest {};

TEST_F(DispatcherTest, AnEmptyBufferIsRefusedUnlessRejectionsAreIgnored) {
  EXPECT_FALSE(Dispatch({}));
  // Refusing an empty buffer leaves the status at 0, so the session can go on. Null data is
  // treated alike even when a length of 5 comes with it.
  EXPECT_EQ(session->protocolStatus, 0u);
  EXPECT_FALSE(QxPrepareAndDispatch(*session, nullptr, 5, 0, &errorInfo));
  session->ignoreValidationErrors = 1;
  EXPECT_TRUE(Dispatch({}));
  EXPECT_TRUE(QxPrepareAndDispatch(*session, nullptr, 5, 0, &errorInfo));
}

TEST_F(DispatcherTest, AnInvalidByteEndsTheSessionOrDropsTheRestOfItsBuffer) {
  StreamBuilder b;
  // The byte just past 0xD0, the last command that the counting test below runs.
  b.U8(0xD1);
  Stop(b, 1);
  const Bytes bytes = b.Take();
  EXPECT_FALSE(Dispatch(bytes));
  EXPECT_EQ(session->protocolStatus, kQxParseFailed);

  // Either flag alone is enough. The buffer is then accepted, but its rest is dropped: the
  // position of the next command is not known after an invalid byte.
  for (auto ignore : {&QxSessionContext::ignoreParsingErrors, &QxSessionContext::ignoreValidationErrors}) {
    session = std::make_unique<QxSessionContext>();
    session->platform = &platform;
    (*session).*ignore = 1;
    EXPECT_TRUE(Dispatch(bytes));
    EXPECT_EQ(session->protocolStatus, 0u);
  }
  // Covers all the runs so far: the stop behind the invalid byte never ran, not even when the
  // error was let through.
  EXPECT_TRUE(Packets().empty());

  session = std::make_unique<QxSessionContext>();
  // An invalid byte is no execution error, so this flag does not help.
  session->ignoreExecutionErrors = 1;
  EXPECT_FALSE(Dispatch(bytes));
}

TEST_F(DispatcherTest, ABareCommandTakesItsByteOnlyAndCountsAsACacheCommand) {
  StreamBuilder b;
  // If this command took an operand, it would swallow the stop's first byte and no packet would
  // come. The count of 1 is its own; the stop adds nothing to it.
  b.Command(kWriteDiskObjects);
  Stop(b, 2);
  EXPECT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(session->drawCount, 1u);
  EXPECT_EQ(Packets().size(), 1u);
}

// The drawing commands are SOLID_FILL to DRAW_PATH and the image blits; the cache commands CACHE_NEW_OBJECT to
// CACHE_PURGE_MEMORY_CACHE. Each command runs alone, its operands missing and the errors ignored, so that only what
// the dispatcher counts for it is seen.
TEST_F(DispatcherTest, DrawingCommandsMarkTheFrameDrawnAndCacheCommandsOnlyCount) {
  const auto inRange = [](int byte, int first, int last) { return byte >= first && byte <= last; };
  for (int byte = 0x91; byte <= 0xD0; ++byte) {
    SCOPED_TRACE(byte);
    session = std::make_unique<QxSessionContext>();
    session->platform = &platform;
    // Without these flags the missing operands would end many of the runs before the counters
    // could be seen.
    session->ignoreParsingErrors = 1;
    session->ignoreExecutionErrors = 1;
    // The result is left unchecked because it differs between commands: an end of frame without
    // its byte fails whatever is ignored.
    Dispatch({static_cast<uint8_t>(byte)});
    const bool draws = inRange(byte, 0x9C, 0xA5) || inRange(byte, 0xC2, 0xC8);
    const bool caches = inRange(byte, 0xA6, 0xAD);
    EXPECT_EQ(session->drewSinceFlush, draws ? 1 : 0);
    EXPECT_EQ(session->drawCount, draws || caches ? 1u : 0u);
  }
}

TEST_F(DispatcherTest, AFailingHandlerEndsTheSessionUnlessExecutionErrorsAreIgnored) {
  StreamBuilder b;
  b.Command(kSolidFill).RelRect(1, 1, 2, 2);  // no display: the handler answers 6
  Stop(b, 3);
  const Bytes bytes = b.Take();

  EXPECT_FALSE(Dispatch(bytes));
  EXPECT_EQ(session->protocolStatus, kQxFailed);
  EXPECT_TRUE(Packets().empty());
  // A well-formed buffer this time: it is the status kept from the failure that refuses it.
  EXPECT_FALSE(Dispatch(StreamBuilder().Command(kStopStopwatch).U16(4).Take()));  // refused before parsing
  EXPECT_TRUE(Packets().empty());

  session = std::make_unique<QxSessionContext>();
  session->platform = &platform;
  // The new session lacks what the fixture had set up, so the platform and the colour mode are
  // given again.
  session->desktopColourCode = 7;
  session->ignoreExecutionErrors = 1;
  EXPECT_TRUE(Dispatch(bytes));
  EXPECT_EQ(session->protocolStatus, 0u);
  EXPECT_EQ(Packets().size(), 1u);
  // The frame counts as drawn although the fill failed; the mark does not wait for the handler's
  // success.
  EXPECT_TRUE(session->drewSinceFlush);
}

TEST_F(DispatcherTest, OnlyTheFirstReportOfADispatchReachesTheErrorInfo) {
  session->ignoreExecutionErrors = 1;
  StreamBuilder b;
  // The second command has no display either, but the report must still name the solid fill.
  b.Command(kSolidFill).RelRect(0, 0, 1, 1).Command(0x9A).Rgb(1, 2, 3);
  const Bytes bytes = b.Take();
  EXPECT_TRUE(Dispatch(bytes));
  ASSERT_NE(errorInfo.text, nullptr);
  const std::string text(errorInfo.text);
  EXPECT_NE(text.find("QX Protocol error: Execution failed (Code 6)"), std::string::npos);
  EXPECT_NE(text.find("Cmd = CMD_QX2_SOLID_FILL\n"), std::string::npos);
  EXPECT_NE(text.find("(" + std::to_string(bytes.size()) + " bytes)"), std::string::npos);
  // The report describes the whole buffer and points into it without a copy, so the bytes must
  // outlive the error info.
  EXPECT_EQ(errorInfo.dataLength, bytes.size());
  EXPECT_EQ(errorInfo.data, bytes.data());
}

TEST_F(DispatcherTest, AHiddenPointerThatComesBackDrawsNothing) {
  // A hide is held back instead of being run at once. The end of frame behind it does not release
  // it, so a restore in the next buffer still cancels it.
  const Bytes hide{kHidePointer, kEndOfFrame, 0};
  const Bytes restore{kRestorePointer, kEndOfFrame, 0};
  EXPECT_TRUE(Dispatch(hide));
  EXPECT_TRUE(Dispatch(restore));
  EXPECT_TRUE(Dispatch({kHidePointer, kRestorePointer, kEndOfFrame, 0}));
  EXPECT_TRUE(Recorder().pointers.empty());

  EXPECT_TRUE(Dispatch(hide));
  // Another command releases the held hide, and the recorder then sees pointer 0.
  EXPECT_TRUE(Dispatch(StreamBuilder().Command(kStartStopwatch).U16(1).Take()));
  EXPECT_EQ(Recorder().pointers, std::vector<uint64_t>{0});
}

TEST_F(DispatcherTest, AHeldBackHideIsTheSessionsOwnAndRunsAsACommand) {
  EXPECT_TRUE(Dispatch({kHidePointer, kEndOfFrame, 0}));
  // Keeps the first session alive, with its hide still pending, while a second one takes its place
  // on the same platform and recorder.
  std::unique_ptr<QxSessionContext> first = std::exchange(session, std::make_unique<QxSessionContext>());
  session->platform = &platform;
  EXPECT_TRUE(Dispatch(StreamBuilder().Command(kStartStopwatch).U16(1).Take()));
  EXPECT_TRUE(Recorder().pointers.empty());
  EXPECT_EQ(session->handlerCount, 1u);

  session = std::move(first);
  EXPECT_TRUE(Dispatch(StreamBuilder().Command(kStartStopwatch).U16(1).Take()));
  EXPECT_EQ(Recorder().pointers, std::vector<uint64_t>{0});
  // Two handlers: the hide that ran late and the stopwatch.
  EXPECT_EQ(session->handlerCount, 2u);
}

TEST_F(DispatcherTest, StopwatchesAnswerTheTimeSinceTheirStart) {
  Recorder().now = 100;
  EXPECT_TRUE(Dispatch(StreamBuilder().Command(kStartStopwatch).U16(5).Take()));
  Recorder().now = 130;
  StreamBuilder stops;
  Stop(stops, 5);
  const Bytes stop = stops.Take();
  EXPECT_TRUE(Dispatch(stop));
  Recorder().now = 170;
  // The second stop counts from the same start, 170 - 100 = 70, so stopping does not end or
  // restart the stopwatch. A packet is the byte 20, the id in two bytes and the time in four.
  EXPECT_TRUE(Dispatch(stop));
  ASSERT_EQ(Packets().size(), 2u);
  EXPECT_EQ(Packets()[0], (Bytes{20, 5, 0, 30, 0, 0, 0}));
  EXPECT_EQ(Packets()[1], (Bytes{20, 5, 0, 70, 0, 0, 0}));

  StreamBuilder ids;
  // 255 is the highest id that is accepted, and this one was never started. 256 is refused while
  // parsing.
  Stop(ids, 255);
  EXPECT_TRUE(Dispatch(ids.Take()));
  EXPECT_FALSE(Dispatch(StreamBuilder().Command(kStopStopwatch).U16(256).Take()));
  EXPECT_EQ(session->protocolStatus, kQxParseFailed);
}

TEST_F(DispatcherTest, AFrameWithoutItsByteEndsTheSessionWhateverIsIgnored) {
  session->ignoreParsingErrors = session->ignoreValidationErrors = session->ignoreExecutionErrors = 1;
  EXPECT_FALSE(Dispatch({kEndOfFrame}));
  EXPECT_EQ(session->protocolStatus, kQxParseFailed);
}

TEST_F(DispatcherTest, OperandsDoNotContinueInTheNextBuffer) {
  StreamBuilder b;
  // Half of the stop's 16-bit id. The parser does not keep it for a later buffer but fails at
  // once.
  b.Command(kStopStopwatch).U8(5);
  EXPECT_FALSE(Dispatch(b.Take()));
  EXPECT_EQ(session->protocolStatus, kQxParseFailed);
}

TEST_F(DispatcherTest, ARejectedOperandLetThroughRunsTheNextCommand) {
  session->ignoreValidationErrors = 1;
  StreamBuilder b;
  b.Command(kStartStopwatch).U16(300);
  Stop(b, 9);
  // Letting the operand through moves the failure to the handler, whose answer is an execution
  // error and has a flag of its own.
  EXPECT_FALSE(Dispatch(b.Take()));  // the start runs on id 300 and answers 8
  EXPECT_EQ(session->protocolStatus, kQxValueRejected);
  session = std::make_unique<QxSessionContext>();
  session->platform = &platform;
  // Both flags are needed: one lets id 300 past the parser, the other lets the handler's answer
  // pass, and then the stop behind it runs.
  session->ignoreValidationErrors = session->ignoreExecutionErrors = 1;
  StreamBuilder again;
  again.Command(kStartStopwatch).U16(300);
  Stop(again, 9);
  EXPECT_TRUE(Dispatch(again.Take()));
  EXPECT_EQ(Packets().size(), 1u);
}

// The payload's parser leaves the component's status for the handler: a refused payload that parsing lets through
// still fails the command, unless execution errors are ignored as well.
TEST_F(DispatcherTest, ARefusedLossTolerantPayloadFailsItsCommandEvenWhenLetThrough) {
  StreamBuilder b;
  b.Command(kLossTolerantPayload);  // before INIT there is no component to take it
  Stop(b, 6);
  const Bytes bytes = b.Take();

  // This flag covers the parsing step alone; the status that the handler passes on still ends the
  // session and keeps the stop from running.
  session->ignoreParsingErrors = 1;
  EXPECT_FALSE(Dispatch(bytes));
  EXPECT_EQ(session->protocolStatus, kQxParseFailed);
  ASSERT_NE(errorInfo.text, nullptr);
  EXPECT_NE(std::string(errorInfo.text).find("QX Protocol error: Data rejected"), std::string::npos);
  EXPECT_TRUE(Packets().empty());

  session = std::make_unique<QxSessionContext>();
  session->platform = &platform;
  session->ignoreParsingErrors = session->ignoreExecutionErrors = 1;
  EXPECT_TRUE(Dispatch(bytes));
  EXPECT_EQ(session->protocolStatus, 0u);
  EXPECT_EQ(Packets().size(), 1u);
}

TEST_F(DispatcherTest, FrameMetricsReachTheEngineOnlyWithTheirSource) {
  // The second operand byte is a mask of the fields that follow. Without bit 1 the source is
  // missing: the command is accepted, but no event is made.
  ASSERT_TRUE(Dispatch(StreamBuilder().Command(0xC0).U8(1).U8(0x06).U32(9).Var(11).Var(12).Take()));
  EXPECT_TRUE(Recorder().events.empty());
  // Mask 7 adds the source 4 and the value 10. The event carries them with 11 and 12, leaves out
  // the 9, and fills its last two places with 0xFFFFFFFF.
  ASSERT_TRUE(Dispatch(StreamBuilder().Command(0xC0).U8(1).U8(0x07).U8(4).U32(9).Var(10).Var(11).Var(12).Take()));
  ASSERT_EQ(Recorder().events.size(), 1u);
  EXPECT_EQ(Recorder().events[0], (std::array<uint32_t, 6>{4, 10, 11, 12, 0xFFFFFFFF, 0xFFFFFFFF}));
}

// The engine may deliver buffers on several threads; each buffer is parsed whole before the next one starts.
TEST_F(DispatcherTest, BuffersFromTwoThreadsAreDispatchedOneAtATime) {
  constexpr int kBuffersPerThread = 300;
  StreamBuilder b;
  for (int i = 0; i < 8; ++i) Stop(b, static_cast<uint16_t>(i));
  const Bytes bytes = b.Take();
  std::atomic<int> refused{0};
  // Expects nothing inside the threads and counts refusals in an atomic instead. The error info is
  // null because the fixture has one, which both threads would write to.
  auto deliver = [&] {
    for (int i = 0; i < kBuffersPerThread; ++i)
      if (!QxPrepareAndDispatch(*session, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr)) ++refused;
  };
  std::thread first(deliver), second(deliver);
  first.join();
  second.join();
  EXPECT_EQ(refused, 0);
  // 2 * 300 * 8 = 4800 answers; a lost or torn command would change the number. It is read after
  // both joins, when no thread adds packets any more.
  EXPECT_EQ(Packets().size(), 2u * kBuffersPerThread * 8);
}

}  // namespace
}  // namespace protocol_test
