// Readers in processes of their own: ten at once, readers that die or stop at the worst moments, a sender of
// random bytes, and hosts that end or are killed. Each checks what the session feels: how long a frame's update
// takes, and whether the other readers go on.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "child_process.h"
#include "png_picture.h"
#include "server_fixture.h"
#include "shared_objects.h"
#include "shared_surfaces/transport/process_wait.h"

namespace surface_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLineMs = 8000;

std::vector<std::string> PeerReader(const std::string& mode, int count = 1) {
  return {SURFACE_PEER, "reader", std::to_string(getpid()), mode, std::to_string(count)};
}

// Calls UpdateSurface(0) every 20 ms on a thread of its own and keeps the longest call.
class FramePump {
 public:
  explicit FramePump(gbuffer::IGBufferOha* server)
      : thread_([this, server] {
          while (!stop_) {
            const auto start = Clock::now();
            server->UpdateSurface(0);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            longest_ = std::max<int64_t>(longest_, took);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~FramePump() {
    stop_ = true;
    thread_.join();
  }
  int64_t LongestMs() const { return longest_; }
  void ResetLongest() { longest_ = 0; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> longest_{0};
  std::thread thread_;
};

class ReadersTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    server_->CreateSurface(0, kWidth, kHeight, 0);
  }
};

TEST_F(ReadersTest, TenReadersReadAtOnceAndAnEleventhFindsNoSlot) {
  FramePump pump(server_);
  std::vector<std::unique_ptr<ChildProcess>> readers;
  for (int i = 0; i < 10; ++i) readers.push_back(std::make_unique<ChildProcess>(PeerReader("idle")));
  for (auto& reader : readers) ASSERT_EQ(reader->ReadLine(kLineMs), "idle");
  ChildProcess eleventh(PeerReader("frames", 1));
  EXPECT_NE(eleventh.Wait(), 0);
  readers.clear();
  std::vector<std::unique_ptr<ChildProcess>> again;
  for (int i = 0; i < 10; ++i) again.push_back(std::make_unique<ChildProcess>(PeerReader("frames", 5)));
  for (auto& reader : again) EXPECT_EQ(reader->Wait(), 0);
}

// A reader killed while it holds a lock costs the frames no more than one lock time-out and a re-creation;
// the reader beside it goes on.
TEST_F(ReadersTest, AReaderKilledHoldingALockHoldsUpOneFrameAndNoOtherReader) {
  for (const char* mode : {"hold-shared", "hold-clients", "hold-control"}) {
    SCOPED_TRACE(mode);
    FramePump pump(server_);
    ChildProcess bystander(PeerReader("frames", 150));
    ASSERT_EQ(bystander.ReadLine(kLineMs), "frame 1");
    ChildProcess victim(PeerReader(mode));
    ASSERT_EQ(victim.ReadLine(kLineMs), "holding");
    victim.Signal(SIGKILL);
    victim.Wait();
    EXPECT_EQ(bystander.Wait(), 0);
    // One failed write lock (2 s) and the destroy's wait for answers (0.5 s) at the most.
    EXPECT_LE(pump.LongestMs(), 3000);
    RecordProperty(std::string("longest_update_ms_") + mode, std::to_string(pump.LongestMs()));
  }
}

// A process killed while it holds the lock inside the server's queue: the first waiter to time out finds its holder
// gone and takes the lock over, the server makes its queue again, and a new reader connects and reads.
TEST_F(ReadersTest, AReaderKilledHoldingTheServersQueueLeavesTheServerListening) {
  FramePump pump(server_);
  ChildProcess victim(PeerReader("hold-queue"));
  ASSERT_EQ(victim.ReadLine(kLineMs), "holding");
  victim.Signal(SIGKILL);
  victim.Wait();
  const auto start = Clock::now();
  ChildProcess reader(PeerReader("frames", 1));
  EXPECT_EQ(reader.Wait(), 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_LT(took, 5000);
  RecordProperty("connect_and_read_after_killed_holder_ms", std::to_string(took));
  // The service goes on: one more reader, with nothing left to recover.
  ChildProcess next(PeerReader("frames", 1));
  EXPECT_EQ(next.Wait(), 0);
}

TEST_F(ReadersTest, AReaderConnectedBeforeTheServersQueueWasMadeAgainReachesTheNewOne) {
  FramePump pump(server_);
  ChildProcess earlier(PeerReader("resubscribe", 2));
  ASSERT_EQ(earlier.ReadLine(kLineMs), "subscribed");
  ChildProcess victim(PeerReader("hold-queue"));
  ASSERT_EQ(victim.ReadLine(kLineMs), "holding");
  victim.Signal(SIGKILL);
  victim.Wait();
  // A reader that connects now does so through the queue made again.
  ChildProcess later(PeerReader("frames", 1));
  ASSERT_EQ(later.Wait(), 0);
  earlier.Signal(SIGUSR1);
  EXPECT_EQ(earlier.Wait(), 0);
}

TEST_F(ReadersTest, AStoppedReaderDelaysFramesNoLongerThanTheRetriesAllow) {
  FramePump pump(server_);
  for (const char* mode : {"idle", "hold-shared"}) {
    SCOPED_TRACE(mode);
    pump.ResetLongest();
    ChildProcess stopped(PeerReader(mode));
    ASSERT_FALSE(stopped.ReadLine(kLineMs).empty());
    stopped.Signal(SIGSTOP);
    ChildProcess bystander(PeerReader("frames", 400));
    EXPECT_EQ(bystander.Wait(), 0);
    // Three write-lock attempts of 2 s against a living holder, then the re-creation: its 0.5 s wait for answers
    // and a send of up to 2 s to the stopped reader, whose queue nobody empties.
    EXPECT_LE(pump.LongestMs(), 9000);
    RecordProperty(std::string("longest_update_ms_stopped_") + mode, std::to_string(pump.LongestMs()));
    stopped.Signal(SIGKILL);
  }
}

TEST_F(ReadersTest, RandomBytesOnTheQueueLeaveTheServerServing) {
  ChildProcess sender(PeerReader("random-bytes", 3000));
  EXPECT_EQ(sender.Wait(), 0);
  FramePump pump(server_);
  ChildProcess reader(PeerReader("frames", 3));
  EXPECT_EQ(reader.Wait(), 0);
}

TEST(HostProcessTest, TheReadersPictureIsTheHostsAndAWrongTokenReadsNothing) {
  setenv("VDQX_CAPTURE_TOKEN", kTestToken, 1);
  ChildProcess host({SURFACE_PEER, "host", "40", "30", "20000"});
  ASSERT_EQ(host.ReadLine(kLineMs), "ready");
  const std::string pid = std::to_string(host.Pid());
  const std::string png = ::testing::TempDir() + "surface_reader_picture_" + std::to_string(getpid()) + ".png";
  struct RemovedAtTheEnd {
    const std::string& path;
    ~RemovedAtTheEnd() { std::remove(path.c_str()); }
  } removed{png};

  ChildProcess reader({SURFACE_READER, pid, "--frames", "3", "--screenshot", png});
  EXPECT_EQ(reader.ReadLine(kLineMs), "frame 1: surface 0, 40x30");
  ASSERT_EQ(reader.Wait(), 0);
  Picture picture;
  ASSERT_TRUE(ReadPng(png, picture));
  ASSERT_EQ(picture.width, 40u);
  ASSERT_EQ(picture.height, 30u);
  for (uint32_t y = 0; y < 30; ++y)
    for (uint32_t x = 0; x < 40; ++x) {
      const uint32_t expected = PixelAt(int32_t(x), int32_t(y));
      const uint8_t* rgb = &picture.rgb[(y * 40 + x) * 3];
      ASSERT_EQ(rgb[0], (expected >> 16) & 0xFF);
      ASSERT_EQ(rgb[1], (expected >> 8) & 0xFF);
      ASSERT_EQ(rgb[2], expected & 0xFF);
    }

  for (const char* token : {"wrong", ""}) {
    setenv("VDQX_CAPTURE_TOKEN", token, 1);
    ChildProcess refused({SURFACE_READER, pid, "--frames", "1"});
    EXPECT_EQ(refused.Wait(), 1);
  }
  unsetenv("VDQX_CAPTURE_TOKEN");
  ChildProcess missing({SURFACE_READER, pid, "--frames", "1"});
  EXPECT_EQ(missing.Wait(), 1);
  for (const char* frames : {"x", "0", "-1"}) {
    ChildProcess unusable({SURFACE_READER, pid, "--frames", frames});
    EXPECT_EQ(unusable.Wait(), 2) << frames;
  }
  // The help tells the defaults, the token and how long the reader waits for the host.
  ChildProcess help({SURFACE_READER, "--help"});
  std::string text;
  for (int line = 0; line < 40 && text.find("Exit status") == std::string::npos; ++line)
    text += help.ReadLine(kLineMs) + "\n";
  EXPECT_EQ(help.Wait(), 0);
  for (const char* said : {"VDQX_CAPTURE_TOKEN", "5 seconds", "--frames INT=1", "--surface UINT=0"})
    EXPECT_NE(text.find(said), std::string::npos) << said << " in\n" << text;
}

TEST(HostProcessTest, NothingStaysInSharedMemoryAfterTheHost) {
  setenv("VDQX_CAPTURE_TOKEN", kTestToken, 1);
  {
    ChildProcess host({SURFACE_PEER, "host", "16", "16", "60000"});
    ASSERT_EQ(host.ReadLine(kLineMs), "ready");
    ChildProcess reader({SURFACE_PEER, "reader", std::to_string(host.Pid()), "frames", "3"});
    EXPECT_EQ(reader.Wait(), 0);
    EXPECT_FALSE(ObjectsOf(host.Pid()).empty());
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(), 0);
    EXPECT_EQ(ObjectsOf(host.Pid()), std::vector<std::string>{});
  }
  // What a killed host leaves behind goes when the next server starts.
  ChildProcess killed({SURFACE_PEER, "host", "16", "16", "60000"});
  ASSERT_EQ(killed.ReadLine(kLineMs), "ready");
  ChildProcess reader({SURFACE_PEER, "reader", std::to_string(killed.Pid()), "frames", "2"});
  EXPECT_EQ(reader.Wait(), 0);
  killed.Signal(SIGKILL);
  killed.Wait();
  // (Any server that starts meanwhile, in another test's process, may already have removed them.)
  PictureOwner owner;
  ASSERT_NE(gbuffer::StartServer(&owner, TokenValidator()), nullptr);
  EXPECT_EQ(ObjectsOf(killed.Pid()), std::vector<std::string>{});
  gbuffer::StopServer();
}

TEST(ProcessWaitTest, EveryExitIsReportedOnceWithMoreProcessesThanOneWaitHolds) {
  constexpr int kProcesses = 70;
  std::mutex lock;
  std::vector<uint32_t> reported;
  auto watcher = GenericIpc::CreateProcessWait([&](uint32_t processId) {
    const std::lock_guard<std::mutex> guard(lock);
    reported.push_back(processId);
  });
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{"/bin/sleep", "60"}));
    ASSERT_TRUE(watcher->WaitOnProcess(children.back()->Pid()));
    EXPECT_TRUE(watcher->WaitOnProcess(children.back()->Pid()));
    EXPECT_FALSE(watcher->IsProcessExit(children.back()->Pid()));
  }
  for (auto& child : children) child->Signal(SIGKILL);
  for (auto& child : children) child->Wait();
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    {
      const std::lock_guard<std::mutex> guard(lock);
      if (reported.size() >= kProcesses) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::lock_guard<std::mutex> guard(lock);
  std::sort(reported.begin(), reported.end());
  std::vector<uint32_t> expected;
  for (auto& child : children) expected.push_back(child->Pid());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(reported, expected);
  EXPECT_TRUE(watcher->IsProcessExit(children[0]->Pid()));
}

}  // namespace
}  // namespace surface_test
