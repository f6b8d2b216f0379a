// A session under load from every side at once: buffers from two engine threads with screen captures and pings
// among them, the engine's timers firing as a third thread moves its clock, query-, set-information and poll from a
// fourth, a local reader of the shared desktop, the telemetry updater's period passing, and then a close that comes
// while buffers still arrive. Built with the thread sanitizer it shows the locks; anywhere it shows that the close
// is clean and leaves nothing behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "fatal_errors.h"
#include "protocol/transport/transport_test_support.h"
#include "server/capability_block.h"
#include "surface_client.h"
#include "telemetry/library/telemetry_clock.h"

namespace {

using namespace std::chrono_literals;
using transport_test::CaptureRequest;
using transport_test::InitiateRtt;

constexpr char kToken[] = "token-of-the-stress-session";
constexpr char kCaptureModule[] = "OVNSESSIONCAPTUREHELPER";
constexpr int kServerWaitMs = 5000;
constexpr int kAnswerWaitMs = 5000;
constexpr int kFrameWaitMs = 200;
constexpr int kBuffersEach = 150;
constexpr int kCaptureEvery = 25;
constexpr int kPingEvery = 40;
constexpr uint16_t kPingPeriodMs = 10;
constexpr uint32_t kClockStepMs = 5;
constexpr uint32_t kQueryDisplayDescription = 37;
constexpr uint32_t kDisplayDescriptionBytes = 56;
constexpr uint32_t kSetPaint = 68;
constexpr int kTelemetryPeriods = 3;
constexpr auto kTelemetryPeriod = 60s;

class ConcurrentSessionTest : public transport_test::TransportTest {
 protected:
  void SetUp() override {
    Telemetry::TelemetryClock::UseManualTime();
    TransportTest::SetUp();
    // Every thread of the test sends upstream: the engine's sink takes a lock of its own here.
    engine_.reset();
    engine::EngineSettings settings;
    settings.clock = &clock_;
    settings.profile = profile_;
    settings.captureToken = kToken;
    settings.upstream = [this](uint8_t kind, std::span<const uint8_t> bytes) {
      const std::lock_guard guard(sentLock_);
      sent_.push_back({kind, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    };
    engine_ = std::make_unique<engine::Engine>(std::move(settings));
    std::string error;
    ASSERT_TRUE(engine_->LoadDriver(VDQX_DRIVER_PATH, error)) << error;
  }

  static server::InitParams SharedInit() {
    server::InitParams init = Init(0x5157);
    init.version = 3;
    const uint8_t noFlags[4] = {};
    init.capabilities = server::CapabilityBlock()
                            .Entry(transport_test::kRttCapability, noFlags)
                            .Entry(transport_test::kCaptureCapability, noFlags)
                            .Profile(1)
                            .EndOfFrame()
                            .Take();
    return init;
  }

  size_t SentCount() {
    const std::lock_guard guard(sentLock_);
    return sent_.size();
  }

  std::mutex sentLock_;
};

TEST_F(ConcurrentSessionTest, DataTimersInformationCapturesReaderTelemetryAndCloseRunAtOnce) {
  OpenSession();
  Play(server::Stream().Init(SharedInit()).Fill({0x20, 0x40, 0x60}, {0, 0, 320, 240}).EndOfFrame().Take());
  ASSERT_EQ(Acknowledged(), std::vector<uint32_t>{0x5157});

  // The reader subscribes before the load begins, so that it sees frames drawn under load.
  surface_reader::SurfaceClient reader(static_cast<uint32_t>(getpid()));
  ASSERT_TRUE(reader.WaitForServer(kServerWaitMs));
  surface_reader::ConnectRequest request;
  request.moduleName = kCaptureModule;
  request.credential = kToken;
  ASSERT_TRUE(reader.Connect(request, kAnswerWaitMs).has_value());
  ASSERT_TRUE(reader.Subscribe(0, {}, gbuffer::kObjectVersion4, true, kAnswerWaitMs));

  std::atomic<bool> stop{false};
  std::atomic<int> buffersPlayed{0};
  std::atomic<int> framesRead{0};
  std::atomic<int> informationRounds{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      // Each thread writes its own stream: relative coordinates must not carry from one thread's writer to the other.
      server::Stream stream;
      for (int i = 0; i < kBuffersEach; ++i) {
        const auto shade = static_cast<uint8_t>(i);
        const int32_t left = t * 160 + i % 100;
        Play(stream.Fill({shade, static_cast<uint8_t>(t * 255), 0}, {left, 10, left + 40, 50}).EndOfFrame().Take());
        if (i % kCaptureEvery == 0) Play(CaptureRequest(static_cast<uint32_t>(t * 1000 + i), {0, 0, 64, 64}));
        if (i % kPingEvery == 0) Play(InitiateRtt(kPingPeriodMs));
        ++buffersPlayed;
      }
    });
  threads.emplace_back([&] {
    while (!stop) clock_.Advance(kClockStepMs);
  });
  threads.emplace_back([&] {
    std::vector<uint8_t> description(kDisplayDescriptionBytes);
    uint64_t paint[2] = {1, 0};
    while (!stop) {
      uint32_t returned = 0;
      engine_->QueryInformation(kQueryDisplayDescription, description.data(), kDisplayDescriptionBytes, &returned);
      engine_->SetInformation(kSetPaint, paint, sizeof paint);
      engine_->Poll();
      ++informationRounds;
    }
  });
  threads.emplace_back([&] {
    surface_reader::Frame frame;
    while (!stop && !reader.ServerGone())
      if (reader.ReadFrame(frame, kFrameWaitMs)) ++framesRead;
  });
  threads.emplace_back([&] {
    for (int period = 0; period < kTelemetryPeriods && !stop; ++period) {
      Telemetry::TelemetryClock::Advance(kTelemetryPeriod);
      std::this_thread::sleep_for(2ms);
    }
  });

  // Close once half of the buffers are in; until it succeeds the engine asks again, as an engine does.
  while (buffersPlayed < kBuffersEach) std::this_thread::yield();
  uint32_t closed = engine::status::kCloseBusy;
  while ((closed = engine_->Close()) == engine::status::kCloseBusy) std::this_thread::yield();
  EXPECT_EQ(closed, engine::status::kSuccess);
  const size_t sentAtClose = SentCount();

  stop = true;
  for (std::thread& thread : threads) thread.join();
  reader.Disconnect();

  // The engine may have heard that the screen became visually ready, but of no protocol error.
  EXPECT_EQ(FatalErrors(engine_->ErrorCodes()), 0);
  EXPECT_FALSE(engine_->SessionEnded());
  EXPECT_GT(framesRead.load(), 0) << "the reader saw frames drawn under load";
  EXPECT_GT(informationRounds.load(), 0);
  EXPECT_EQ(engine_->BlocksOutstanding(), 0u) << "the session gave back all engine memory";
  EXPECT_EQ(engine_->TimersAlive(), 0u);
  // Nothing is sent after close: no capture thread, timer or buffer outlived the session.
  clock_.Advance(kPingPeriodMs * 10);
  Play(server::Stream().Fill({1, 2, 3}, {0, 0, 8, 8}).EndOfFrame().Take());
  EXPECT_EQ(SentCount(), sentAtClose);
}

}  // namespace
