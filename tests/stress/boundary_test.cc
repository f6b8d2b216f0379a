// Exceptions at the driver's boundaries: the process's operator new throws std::bad_alloc at the n-th allocation,
// for every n that one call reaches, inside a driver procedure, the data-arrival hook, a timer callback, a thread of
// the driver's own and an export. The caller sees the procedure's failure status, a session that ends with a fatal
// protocol error, or one that goes on; the process never ends, and a clean session afterwards works as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "fatal_errors.h"
#include "protocol/transport/transport_test_support.h"
#include "sample_frames.h"
#include "throwing_allocator.h"

namespace {

using stress::CountedThreads;
using stress::ScopedAllocationFailure;
using transport_test::CaptureRequest;
using transport_test::InitiateRtt;

constexpr char kDriverModule[] = "/vdqx30n.so";
constexpr char kRendererModule[] = "/GfxRender.so";
constexpr uint8_t kCaptureComplete = 16;
constexpr uint8_t kCaptureFailed = 0x80;
constexpr uint8_t kPingPacket = 0x20;
constexpr uint16_t kPingPeriodMs = 10;
constexpr auto kCaptureWait = std::chrono::seconds(10);
constexpr size_t kSampleFramesPlayed = 3;
constexpr uint32_t kQueryDisplayDescription = 37;
constexpr uint32_t kDisplayDescriptionBytes = 56;

class BoundaryTest : public transport_test::TransportTest {
 protected:
  // Threads of the driver send beside the test's thread: the sink takes a lock, and nothing that it does fails,
  // so that each failure lands inside the driver.
  void SetUp() override {
    TransportTest::SetUp();
    engine_.reset();
    engine::EngineSettings settings;
    settings.clock = &clock_;
    settings.profile = profile_;
    settings.upstream = [this](uint8_t kind, std::span<const uint8_t> bytes) {
      const stress::UncountedScope sinkAllocations;
      const std::lock_guard guard(sentLock_);
      sent_.push_back({kind, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    };
    engine_ = std::make_unique<engine::Engine>(std::move(settings));
    std::string error;
    ASSERT_TRUE(engine_->LoadDriver(VDQX_DRIVER_PATH, error)) << error;
    stress::CountAllocationsOf({kDriverModule, kRendererModule});
  }

  void StartSession(std::initializer_list<std::pair<uint16_t, uint32_t>> capabilities = {}) {
    OpenSession();
    Play(server::Stream()
             .Init(transport_test::InitWithFlags(0x600D, capabilities))
             .Fill({10, 20, 30}, {0, 0, 320, 240})
             .EndOfFrame()
             .Take());
    ASSERT_EQ(FatalErrors(engine_->ErrorCodes()), 0);
  }

  // Closes, and checks that a clean session afterwards acknowledges and draws, with everything given back.
  void ExpectCleanCloseAndASoundNextSession() {
    EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
    EXPECT_EQ(engine_->BlocksOutstanding(), 0u);
    EXPECT_EQ(engine_->TimersAlive(), 0u);
    OpenSession();
    Play(server::Stream().Init(Init(0xBEEF)).Fill({0, 0xFF, 0}, {0, 0, 16, 16}).EndOfFrame().Take());
    EXPECT_EQ(WindowAt(8, 8), 0x00FF00u);
    EXPECT_EQ(FatalErrors(engine_->ErrorCodes()), 0);
    EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  }

  std::vector<driver_test::Sent> SentSoFar() {
    const std::lock_guard guard(sentLock_);
    return sent_;
  }

  std::mutex sentLock_;
};

// Counts the allocations that `call` makes with nothing failing.
template <typename Call>
uint64_t AllocationsOf(Call call) {
  const ScopedAllocationFailure counting(0);
  call();
  return stress::AllocationsCounted();
}

TEST_F(BoundaryTest, AProcedureThatRunsOutOfMemoryAnswersAFailureStatus) {
  const uint64_t reached = AllocationsOf([this] { OpenSession(); });
  std::printf("%llu allocations in an open\n", static_cast<unsigned long long>(reached));
  ASSERT_GT(reached, 0u);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  for (uint64_t n = 1; n <= reached; ++n) {
    SCOPED_TRACE(n);
    uint32_t opened = 0;
    {
      const ScopedAllocationFailure failing(n);
      opened = engine_->Open();
    }
    EXPECT_TRUE(opened == engine::status::kSuccess || opened == engine::status::kOpenFailed ||
                opened == engine::status::kAllocationFailed)
        << opened;
    ExpectCleanCloseAndASoundNextSession();
  }

  // Information procedures in a running session.
  StartSession();
  std::vector<uint8_t> description(kDisplayDescriptionBytes);
  uint32_t returned = 0;
  const uint64_t queried = AllocationsOf([&] {
    engine_->QueryInformation(kQueryDisplayDescription, description.data(), kDisplayDescriptionBytes, &returned);
  });
  for (uint64_t n = 1; n <= queried; ++n) {
    const ScopedAllocationFailure failing(n);
    const uint32_t answer =
        engine_->QueryInformation(kQueryDisplayDescription, description.data(), kDisplayDescriptionBytes, &returned);
    EXPECT_TRUE(answer == engine::status::kSuccess || answer == engine::status::kOpenFailed) << answer;
  }
  ExpectCleanCloseAndASoundNextSession();
}

TEST_F(BoundaryTest, BuffersWhoseHandlingRunsOutOfMemoryEndTheSessionOrAreTaken) {
  // The sample's first picture (INIT, fills, the photo, icons) and two frames of motion and video.
  const std::vector<server::QxrRecord> records = stress::SampleFrames(kSampleFramesPlayed);
  // Open too may meet the failure: then nothing is played.
  const auto playSession = [&] {
    if (engine_->Open() != engine::status::kSuccess) return;
    engine_->SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&window_));
    engine_->ModuleHeader();
    stress::PlayRecords(*engine_, clock_, records);
  };
  const uint64_t reached = AllocationsOf(playSession);
  ASSERT_EQ(FatalErrors(engine_->ErrorCodes()), 0);
  ASSERT_GT(reached, 0u);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  int ended = 0;
  for (uint64_t n = 1; n <= reached; ++n) {
    SCOPED_TRACE(n);
    {
      const ScopedAllocationFailure failing(n);
      playSession();
    }
    if (FatalErrors(engine_->ErrorCodes()) > 0) {
      EXPECT_TRUE(engine_->SessionEnded());
      ++ended;
    }
    ExpectCleanCloseAndASoundNextSession();
  }
  std::printf("%llu allocations in the session; %d of their failures ended it, the others were taken\n",
              static_cast<unsigned long long>(reached), ended);
}

TEST_F(BoundaryTest, ATimerCallbackThatRunsOutOfMemoryLeavesTheTimerRunning) {
  StartSession({{transport_test::kRttCapability, 0}});
  Play(InitiateRtt(kPingPeriodMs));
  const auto pings = [this] {
    size_t count = 0;
    for (const driver_test::Sent& sent : SentSoFar())
      count +=
          sent.kind == engine::upstream_kind::kChannelWrite && sent.bytes.size() > 2 && sent.bytes[2] == kPingPacket;
    return count;
  };
  // Only the timer thread's allocations count: the test's thread moves the clock.
  const uint64_t reached = [&] {
    const ScopedAllocationFailure counting(0, CountedThreads::kOthers);
    clock_.Advance(kPingPeriodMs);
    return stress::AllocationsCounted();
  }();
  std::printf("%llu allocations in a tick of the ping timer\n", static_cast<unsigned long long>(reached));
  ASSERT_GT(reached, 0u);
  for (uint64_t n = 1; n <= reached; ++n) {
    SCOPED_TRACE(n);
    const ScopedAllocationFailure failing(n, CountedThreads::kOthers);
    clock_.Advance(kPingPeriodMs);
  }
  const size_t before = pings();
  for (int tick = 0; tick < 4; ++tick) clock_.Advance(kPingPeriodMs);
  EXPECT_GT(pings(), before) << "the timer still ticks";
  EXPECT_EQ(FatalErrors(engine_->ErrorCodes()), 0);
  ExpectCleanCloseAndASoundNextSession();
}

TEST_F(BoundaryTest, ACaptureThreadThatRunsOutOfMemoryEndsWithoutTakingTheProcess) {
  StartSession({{transport_test::kCaptureCapability, 0}});
  const auto finished = [this](uint32_t id) {
    for (const driver_test::Sent& sent : SentSoFar())
      if (sent.kind == engine::upstream_kind::kDirectWrite && sent.bytes.size() == 6 &&
          sent.bytes[0] == transport_test::kCapturePacket && (sent.bytes[1] | sent.bytes[2] << 8) == int(id) &&
          (sent.bytes[5] == kCaptureComplete || sent.bytes[5] == kCaptureFailed))
        return true;
    return false;
  };
  const auto waitFor = [&](const auto& done) {
    for (const auto limit = std::chrono::steady_clock::now() + kCaptureWait; !done();)
      if (std::chrono::steady_clock::now() > limit) return false;
    return true;
  };
  // The allocations of the send thread alone: the handler runs on the test's thread.
  uint64_t reached = 0;
  {
    const ScopedAllocationFailure counting(0, CountedThreads::kOthers);
    Play(CaptureRequest(1, {0, 0, 100, 100}));
    ASSERT_TRUE(waitFor([&] { return finished(1); }));
    reached = stress::AllocationsCounted();
  }
  std::printf("%llu allocations in a capture's send thread\n", static_cast<unsigned long long>(reached));
  ASSERT_GT(reached, 0u);
  for (uint64_t n = 1; n <= reached; ++n) {
    SCOPED_TRACE(n);
    const auto id = static_cast<uint32_t>(n + 1);
    const ScopedAllocationFailure failing(n, CountedThreads::kOthers);
    Play(CaptureRequest(id, {0, 0, 100, 100}));
    // The thread ends with a marker, or without one when the failure came as it sent its last.
    EXPECT_TRUE(waitFor([&] { return finished(id) || stress::AllocationFailureThrown(); }));
  }
  EXPECT_EQ(FatalErrors(engine_->ErrorCodes()), 0);
  ExpectCleanCloseAndASoundNextSession();
}

// A rectangle beyond the surface is refused before its pixels are allocated: a hostile request costs nothing.
TEST_F(BoundaryTest, ACaptureBeyondTheSurfaceAllocatesNoPixels) {
  StartSession({{transport_test::kCaptureCapability, 0}});
  constexpr uint64_t kMostBytes = 1 << 20;
  const struct {
    uint32_t id;
    base::Rect rect;
  } refused[] = {{1, {0, 0, 8000, 8000}}, {2, {-4000, -4000, 100, 100}}, {3, {300, 0, 9000, 240}}};
  for (const auto& [id, rect] : refused) {
    SCOPED_TRACE(id);
    {
      const ScopedAllocationFailure counting(0);
      Play(CaptureRequest(id, rect));
      EXPECT_LT(stress::LargestAllocationCounted(), kMostBytes);
    }
    bool failed = false;
    for (const driver_test::Sent& sent : SentSoFar())
      failed = failed || (sent.kind == engine::upstream_kind::kDirectWrite && sent.bytes.size() == 6 &&
                          sent.bytes[0] == transport_test::kCapturePacket && sent.bytes[1] == id &&
                          sent.bytes[5] == kCaptureFailed);
    EXPECT_TRUE(failed);
  }
  EXPECT_EQ(FatalErrors(engine_->ErrorCodes()), 0);
}

// An uncompressed lossy frame whose bytes cannot fill the output it announces fails before that output is
// allocated, and the path goes on: a few hostile bytes cost nothing.
TEST_F(BoundaryTest, ALossyFrameTooShortForItsOutputAllocatesNoOutput) {
  StartSession();
  constexpr uint64_t kMostBytes = 1 << 20;
  {
    const ScopedAllocationFailure counting(0);
    engine_->Deliver(engine::arrival_kind::kUnreliable,
                     transport_test::Fragment{.outputLength = 32u << 20, .bytes = {1, 2, 3, 4}}.Take());
    EXPECT_LT(stress::LargestAllocationCounted(), kMostBytes);
  }
  engine_->Deliver(
      engine::arrival_kind::kUnreliable,
      transport_test::Fragment{
          .sequence = 2, .key = 2, .bytes = server::Stream().Fill({0, 0xFF, 0}, {0, 0, 16, 16}).EndOfFrame().Take()}
          .Take());
  EXPECT_EQ(WindowAt(8, 8), 0x00FF00u);
  EXPECT_EQ(FatalErrors(engine_->ErrorCodes()), 0);
}

TEST_F(BoundaryTest, TheDecodeCapabilityExportsSurviveRunningOutOfMemory) {
  using ExportProcedure = void (*)();
  const auto query = reinterpret_cast<ExportProcedure>(engine_->FindExport("QueryDecodeCapability"));
  const auto stop = reinterpret_cast<ExportProcedure>(engine_->FindExport("StopDecodeCapability"));
  ASSERT_NE(query, nullptr);
  ASSERT_NE(stop, nullptr);
  const uint64_t reached = AllocationsOf([&] {
    query();
    stop();
  });
  std::printf("%llu allocations in the decode-capability exports\n", static_cast<unsigned long long>(reached));
  ASSERT_GT(reached, 0u);
  for (uint64_t n = 1; n <= reached; ++n) {
    SCOPED_TRACE(n);
    const ScopedAllocationFailure failing(n);
    query();
    stop();
  }
  ExpectCleanCloseAndASoundNextSession();
}

}  // namespace
