// INIT and SYNC_POINT: what the server is told, what starts, and what a refusal leaves behind.

#include <gtest/gtest.h>

#include "display/display_map.h"
#include "protocol/capabilities/capability_blocks.h"
#include "protocol/commands/init_command.h"
#include "protocol/images/display_factory.h"
#include "protocol_fixture.h"
#include "recording_display.h"

namespace protocol_test {
namespace {

int displaysMade = 0;
// Not an owner: the session side holds the display through the returned unique_ptr, so this
// pointer is good only until that display is destroyed.
RecordingDisplay* lastDisplay = nullptr;
std::unique_ptr<ovn::gfx::GfxDisplay> MakeRecordingDisplay(QxSessionContext&) {
  ++displaysMade;
  auto display = std::make_unique<RecordingDisplay>();
  lastDisplay = display.get();
  return display;
}
// Stands in for an engine that has no display to give, which INIT must treat as a failure.
std::unique_ptr<ovn::gfx::GfxDisplay> MakeNoDisplay(QxSessionContext&) {
  return nullptr;
}

const Bytes kAcknowledgement{21, 0x46, 0xAB, 0xF0, 0x5D};

// Puts a recording factory in place of the installed one, so tests can count displays and look
// into the latest. The factory is shared by the whole process, hence the restore in the
// destructor. The colour code starts at 0 so that a value written by INIT shows.
class InitCommandTest : public ProtocolTest {
 protected:
  // The installed factory is saved in the initialiser list, before the body replaces it; the other
  // way round the destructor would restore the recording one.
  InitCommandTest() : previousFactory_(GetCreateGfxDisplayFactory()) {
    SetCreateGfxDisplayFactory(&MakeRecordingDisplay);
    displaysMade = 0;
    lastDisplay = nullptr;
    session->desktopColourCode = 0;
    session->hbcCapBytes = 48u << 20;
  }
  ~InitCommandTest() override {
    // Runs while the base fixture's session and platform still exist. It is also reached by tests
    // that never started a session or have already stopped it, so stopping must tolerate both.
    Qx2Stop(*session);
    SetCreateGfxDisplayFactory(previousFactory_);
  }

  CreateGfxDisplayFunction previousFactory_;
};

TEST_F(InitCommandTest, AnInitStartsDrawingAndIsAcknowledged) {
  ASSERT_TRUE(Dispatch(StreamBuilder().Init().Take()));
  EXPECT_EQ(session->runState, QxSessionContext::kRunning);
  EXPECT_EQ(Packets(), std::vector<Bytes>{kAcknowledgement});
  EXPECT_EQ(Recorder().sessionStarts, 1);
  EXPECT_EQ(session->desktopColourCode, 7u);
  EXPECT_EQ(session->desktopWidth, 640u);
  EXPECT_TRUE(session->bitmapCache.IsConfigured());
  ASSERT_NE(session->display, nullptr);
  EXPECT_EQ(lastDisplay->Primary().drawingStarts, 1);
  EXPECT_EQ(session->decodeStaging.stagingSize, 24576u);
  EXPECT_NE(session->decodeStaging.ringStart, nullptr);
}

// The second INIT makes a second display, yet the display count stays as it was, so the first has
// been removed. The stored point (5, 5) must not leak into the new run, and both INITs are
// acknowledged.
TEST_F(InitCommandTest, ARepeatedInitStopsTheFirstDisplayAndStartsAfresh) {
  ASSERT_TRUE(Dispatch(StreamBuilder().Init().Take()));
  const size_t displays = ovn::gfx::DisplayCount();
  session->commandStream.SetLastPoint({5, 5});
  ASSERT_TRUE(Dispatch(StreamBuilder().Init(2, 1).Take()));
  EXPECT_EQ(displaysMade, 2);
  EXPECT_EQ(ovn::gfx::DisplayCount(), displays);
  EXPECT_EQ(Recorder().sessionStops, 1);
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{0, 0}));
  EXPECT_EQ(Packets().size(), 2u);
}

TEST_F(InitCommandTest, AnInitOfVersion3TakesTheServersCapabilities) {
  // One block: hash handles (18) and an off-screen surface count of 8 (2).
  const Bytes caps{0, 2, 4, 0, 4, 0, 18, 0, 14, 0, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  session->capabilities.enhancedModeChange = 1;  // the client's own, replaced by the server's
  ASSERT_TRUE(Dispatch(StreamBuilder().Init(3, 7, caps).Take()));
  EXPECT_EQ(session->capabilities.oss.maxSurfaces, 8);
  EXPECT_EQ(session->capabilities.enhancedModeChange, 0);
  EXPECT_EQ(session->hashHandles, 1);

  // An empty capability list is refused: INIT fails with 7 and nothing is acknowledged.
  Qx2Stop(*session);
  // The refusal is tried on a new session, so nothing taken from the accepted INIT can help it.
  // The replacement has to be given the platform and limits by hand, and the recorder, which
  // outlives sessions, is cleared because it still holds the first acknowledgement.
  session = std::make_unique<QxSessionContext>();
  session->platform = &platform;
  session->cachePowerLimit = 22;
  session->handlePowerLimit = 15;
  session->maxObjectSizeLimit = (1u << 22) / 12 - 2048;
  Recorder().packets.clear();
  EXPECT_FALSE(Dispatch(StreamBuilder().Init(3, 7, {}).Take()));
  EXPECT_EQ(session->protocolStatus, kQxParseFailed);
  EXPECT_TRUE(Packets().empty());
}

// Version 2 brings no capability list, so the values set beforehand stay in force: the hash handle
// setting reaches the session and flags 9 survive.
TEST_F(InitCommandTest, AVersion2InitLeavesTheClientsCapabilities) {
  session->capabilities.hashHandles = 1;
  session->capabilities.flags44 = {1, 9};
  ASSERT_TRUE(Dispatch(StreamBuilder().Init(2).Take()));
  EXPECT_EQ(session->hashHandles, 1);
  EXPECT_EQ(session->capabilities.flags44.flags, 9u);
}

struct RefusedInit {
  const char* what;
  uint8_t colourMode;
  uint32_t cachePower, handlePower, maxObjectLength;
};

// Every row spoils one operand. In the last, a cache power of 16 gives 65536 bytes, while 8193 * 8
// = 65544 is just too much. The fourth asks for 349525 against a limit of 349525 - 2048 = 347477.
TEST_F(InitCommandTest, ARefusedInitStartsNothingAndIsNotAcknowledged) {
  const RefusedInit cases[] = {
      {"colour mode", 11, 22, 14, 4096},
      {"cache power above the limit", 5, 23, 14, 4096},
      {"handle power above the limit", 5, 22, 16, 4096},
      {"object length above the limit", 5, 22, 14, (1u << 22) / 12},
      {"object length times 8 above the cache", 5, 16, 14, 8193},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One session serves all rows; without the reset, a status left by the previous row would
    // satisfy the check for a non-zero one.
    session->protocolStatus = 0;
    Recorder().packets.clear();
    StreamBuilder b;
    b.Command(0x90)
        .U8(2)
        .U32(1)
        .U8(c.colourMode)
        .Pair(640, 480)
        .Var(c.cachePower)
        .Var(c.handlePower)
        .Var(c.maxObjectLength)
        .Var(0)
        .Var(0);
    EXPECT_FALSE(Dispatch(b.Take()));
    EXPECT_NE(session->protocolStatus, 0u);
    EXPECT_EQ(session->runState, 0u);
    EXPECT_EQ(session->display, nullptr);
    EXPECT_TRUE(Packets().empty());
  }
  // The operands are checked before the factory is asked, so a refusal has no display to take
  // down.
  EXPECT_EQ(displaysMade, 0);
}

// The limits are inclusive: powers 22 and 15 and length 347477 pass, and 347477 * 8 = 2779816
// still fits the 4194304-byte cache.
TEST_F(InitCommandTest, AnInitAtTheLimitsStarts) {
  StreamBuilder b;
  b.Command(0x90).U8(2).U32(1).U8(5).Pair(640, 480).Var(22).Var(15).Var((1u << 22) / 12 - 2048).Var(0).Var(0);
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(session->runState, QxSessionContext::kRunning);
}

// The operands are good here, so the failure comes from starting and the status is kQxFailed, not
// kQxParseFailed. The session start must not have been announced to the engine by then.
TEST_F(InitCommandTest, WithoutADisplayInitFailsWithNothingLeftRunning) {
  SetCreateGfxDisplayFactory(&MakeNoDisplay);
  EXPECT_FALSE(Dispatch(StreamBuilder().Init().Take()));
  EXPECT_EQ(session->protocolStatus, kQxFailed);
  EXPECT_EQ(session->runState, 0u);
  EXPECT_TRUE(Packets().empty());
  EXPECT_EQ(Recorder().sessionStarts, 0);
}

// Ignoring validation errors makes Dispatch succeed, but the failed checks must still keep INIT
// from starting. A true result therefore does not mean that the session runs.
TEST_F(InitCommandTest, AnInitLetThroughAfterItsChecksFailedStartsNothing) {
  session->ignoreValidationErrors = 1;
  StreamBuilder b;
  b.Command(0x90).U8(0).U32(1).U8(5).Pair(8, 8).Var(22).Var(14).Var(4096).Var(0).Var(0);  // a window too small
  EXPECT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(session->runState, 0u);
  EXPECT_EQ(displaysMade, 0);
  EXPECT_TRUE(Packets().empty());
}

// Stopping takes away exactly one display and reports one stop; a second stop changes nothing,
// which lets callers stop without knowing the state.
TEST_F(InitCommandTest, AnInitOfVersion0IsStoppedLikeAnyOther) {
  StreamBuilder b;
  b.Command(0x90).U8(0).U32(1).U8(5).Pair(640, 480).Var(22).Var(14).Var(4096).Var(0).Var(0);
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(session->runState, QxSessionContext::kRunning);
  const size_t displays = ovn::gfx::DisplayCount();
  Qx2Stop(*session);
  EXPECT_EQ(ovn::gfx::DisplayCount(), displays - 1);
  EXPECT_EQ(Recorder().sessionStops, 1);
  Qx2Stop(*session);
  EXPECT_EQ(Recorder().sessionStops, 1);
}

TEST_F(InitCommandTest, ASuspendedSessionIsNotStartedAndDropsTheRestOfTheBuffer) {
  session->sessionMode = QxSessionContext::kSuspendedSessionMode;
  StreamBuilder b;
  // The stopwatch command behind INIT is the probe: it would answer with a packet, so an empty
  // list shows that the rest of the buffer was dropped although Dispatch reports success.
  b.Init().Command(0xAF).U16(1);
  EXPECT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(session->suspended, 1);
  EXPECT_EQ(session->runState, 0u);
  EXPECT_TRUE(Packets().empty());
}

// The cache's storage, handle array, valid bits and, with hash handles, its disambiguation block are the engine's
// memory, taken and given back through the platform layer.
TEST_F(InitCommandTest, TheCacheTakesItsMemoryThroughThePlatformLayer) {
  constexpr uint32_t kStorage = (1u << 22) + 65536 + 100;  // the ring, its largest object and the slack
  // Four bytes for each of the 1 << 14 = 16384 handles make 65536 bytes; one valid bit per handle
  // makes 2048. These sizes follow the operands of the default INIT and must change with them.
  constexpr uint32_t kHandleArray = 4 << 14;
  constexpr uint32_t kValidBits = (1 << 14) / 8;
  // Blocks are recognised by size alone, which works because the three sizes differ: 4259940,
  // 65536 and 2048.
  const auto cacheBlocks = [&] {
    return BlocksOfSize(kStorage) + BlocksOfSize(kHandleArray) + BlocksOfSize(kValidBits);
  };
  ASSERT_TRUE(Dispatch(StreamBuilder().Init(2).Take()));
  ASSERT_EQ(session->hashHandles, 0);
  EXPECT_EQ(cacheBlocks(), 3u);
  // Baseline for the run with hash handles, which may hold exactly one block more.
  const size_t withoutHashHandles = Recorder().blocks.size();
  Qx2Stop(*session);
  EXPECT_EQ(cacheBlocks(), 0u);

  const Bytes hashHandles{0, 1, 4, 0, 4, 0, 18, 0};
  ASSERT_TRUE(Dispatch(StreamBuilder().Init(3, 7, hashHandles).Take()));
  ASSERT_EQ(session->hashHandles, 1);
  EXPECT_EQ(cacheBlocks(), 3u);
  EXPECT_EQ(Recorder().blocks.size(), withoutHashHandles + 1) << "and the disambiguation block";
  ASSERT_TRUE(Dispatch(StreamBuilder().Command(0xCE).Take()));  // a sync point allocates the cache again
  // An unchanged total shows that the old blocks were given back when the cache was allocated
  // anew.
  EXPECT_EQ(Recorder().blocks.size(), withoutHashHandles + 1);
  Qx2Stop(*session);
  EXPECT_EQ(cacheBlocks(), 0u);
}

TEST_F(InitCommandTest, ACacheThatTheEngineCannotGiveFailsTheInit) {
  // The threshold of 4194304 lies below the 4259940-byte storage block and above the 65536-byte
  // handle array, so it is the storage that is denied.
  Recorder().failAllocationsFrom = 1u << 22;
  EXPECT_FALSE(Dispatch(StreamBuilder().Init().Take()));
  EXPECT_FALSE(session->bitmapCache.IsConfigured());
  EXPECT_TRUE(Packets().empty());
}

// Unlike a repeated INIT, a sync point makes no display and announces no session start. The object
// and the point (9, 9) are put in first, so that emptying the cache and resetting the point can be
// seen.
TEST_F(InitCommandTest, ASyncPointKeepsTheDisplayAndEmptiesTheCache) {
  ASSERT_TRUE(Dispatch(StreamBuilder().Init().Take()));
  ovn::gfx::GfxDisplay* display = session->display;
  ASSERT_TRUE(session->bitmapCache.AddNewObject(Bytes{1, 2, 3}));
  session->commandStream.SetLastPoint({9, 9});
  ASSERT_TRUE(Dispatch(StreamBuilder().Command(0xCE).Take()));
  EXPECT_EQ(session->display, display);
  EXPECT_EQ(displaysMade, 1);
  EXPECT_EQ(session->bitmapCache.ObjectCount(), 0u);
  EXPECT_TRUE(session->bitmapCache.IsConfigured());
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{0, 0}));
  EXPECT_EQ(Recorder().sessionStarts, 1);
}

}  // namespace
}  // namespace protocol_test
