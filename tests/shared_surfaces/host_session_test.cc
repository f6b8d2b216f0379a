// The whole way, in real processes: vdqx-host plays the built-in sample session, which announces a profile, and
// vdqx-surface-reader reads the session's desktop from shared memory until the host has ended.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "png_picture.h"
#include "server/capability_block.h"
#include "server/recording.h"
#include "server/stream.h"
#include "shared_objects.h"

namespace surface_test {
namespace {

constexpr const char* kToken = "token-of-the-session";
constexpr int kFirstFrameMs = 8000;
// More frames than the sample has: the reader goes on until the server goes.
constexpr const char* kAllFrames = "100000";
constexpr int kExitRead = 0;
constexpr int kExitNothingRead = 1;

class HostSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("vdqx-host-session-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // Host, readers and this process look at the same machine, and so at the same shared directory.
    setenv("VDQX_MACHINE", Path("machine").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string Path(const char* name) const { return (folder_ / name).string(); }

  // A reader started with the given token, or with none.
  static int RefusedReaderStatus(pid_t host, const char* token) {
    if (token)
      setenv("VDQX_CAPTURE_TOKEN", token, 1);
    else
      unsetenv("VDQX_CAPTURE_TOKEN");
    ChildProcess reader({SURFACE_READER, std::to_string(host), "--frames", "1"});
    const int status = reader.Wait();
    setenv("VDQX_CAPTURE_TOKEN", kToken, 1);
    return status;
  }

  std::filesystem::path folder_;
};

TEST_F(HostSessionTest, TheReaderEndsWithTheHostsScreenshotAndOnlyTheTokenIsAdmitted) {
  unsetenv("VDQX_CAPTURE_TOKEN");
  ChildProcess tokenless({VDQX_HOST_PATH, "--headless"});
  setenv("VDQX_CAPTURE_TOKEN", kToken, 1);
  const std::string hostPicture = Path("host.png");
  const std::string readerPicture = Path("reader.png");
  ChildProcess host({VDQX_HOST_PATH, "--headless", "--screenshot", hostPicture});
  ChildProcess reader(
      {SURFACE_READER, std::to_string(host.Pid()), "--frames", kAllFrames, "--screenshot", readerPicture});
  ASSERT_EQ(reader.ReadLine(kFirstFrameMs), "frame 1: surface 0, 1024x768");

  for (const char* token : {"token-of-the-sessio", "token-of-the-session!", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(token ? token : "no token");
    EXPECT_EQ(RefusedReaderStatus(host.Pid(), token), kExitNothingRead);
  }
  // A host that has no token of its own admits nobody, whatever the reader brings.
  EXPECT_EQ(RefusedReaderStatus(tokenless.Pid(), kToken), kExitNothingRead);
  // The refusals came from running servers, not from servers that had gone.
  ASSERT_TRUE(host.Running());
  ASSERT_TRUE(tokenless.Running());

  EXPECT_EQ(reader.Wait(), kExitRead);
  EXPECT_EQ(host.Wait(), 0);
  EXPECT_EQ(tokenless.Wait(), 0);
  Picture shown, read;
  ASSERT_TRUE(ReadPng(hostPicture, shown));
  ASSERT_TRUE(ReadPng(readerPicture, read));
  EXPECT_EQ(read.width, 1024u);
  EXPECT_EQ(read.height, 768u);
  EXPECT_TRUE(read == shown) << "the reader's last frame is not what the window showed last";

  for (pid_t process : {host.Pid(), tokenless.Pid()}) EXPECT_EQ(ObjectsOf(process), std::vector<std::string>{});
  EXPECT_EQ(ObjectsOf(reader.Pid(), kReaderQueuePrefix), std::vector<std::string>{});
}

// Ctrl-C ends a reader as if its frames were all read and a host as a closed window does: each gives back what it
// had in the shared directory, and the host answers 130.
TEST_F(HostSessionTest, CtrlCEndsReaderAndHostWithNothingLeftShared) {
  constexpr int kInterruptedHost = 128 + SIGINT;
  setenv("VDQX_CAPTURE_TOKEN", kToken, 1);
  const std::string readerPicture = Path("reader.png");
  ChildProcess host({VDQX_HOST_PATH, "--headless"});
  ChildProcess reader(
      {SURFACE_READER, std::to_string(host.Pid()), "--frames", kAllFrames, "--screenshot", readerPicture});
  ASSERT_EQ(reader.ReadLine(kFirstFrameMs), "frame 1: surface 0, 1024x768");
  EXPECT_NE(ObjectsOf(reader.Pid(), kReaderQueuePrefix), std::vector<std::string>{});

  reader.Signal(SIGINT);
  EXPECT_EQ(reader.Wait(), kExitRead);
  Picture read;
  EXPECT_TRUE(ReadPng(readerPicture, read));
  EXPECT_EQ(ObjectsOf(reader.Pid(), kReaderQueuePrefix), std::vector<std::string>{});

  ASSERT_TRUE(host.Running());
  EXPECT_NE(ObjectsOf(host.Pid()), std::vector<std::string>{});
  host.Signal(SIGINT);
  EXPECT_EQ(host.Wait(), kInterruptedHost);
  EXPECT_EQ(ObjectsOf(host.Pid()), std::vector<std::string>{});
}

// The session makes surface 1 again at a new size in every one of 300 frames while three readers subscribe to it
// over and over: the display deletes the old surface under its own lock and tells the server afterwards, so the
// readers' frame copies (which take the server's locks and then the display's) never wait on a display that waits
// on the server. The host ends with its input, with status 0.
TEST_F(HostSessionTest, ASurfaceMadeAgainAtNewSizesEveryFrameWhileReadersSubscribeEndsTheSession) {
  constexpr int kFrames = 300;
  constexpr uint32_t kFrameMs = 15;
  constexpr auto kHostDeadline = std::chrono::seconds(90);
  server::InitParams init;
  init.width = 320;
  init.height = 240;
  init.version = 3;
  // Off-screen surfaces: at most 4, the rest of the capability as a server sends it.
  const std::vector<uint8_t> offScreen{4, 0, 0, 0, 0, 24, 0, 0, 0, 0};
  init.capabilities = server::CapabilityBlock().Profile(1).Entry(2, offScreen).EndOfFrame().Take();
  server::Recording recording;
  server::Stream stream;
  stream.Init(init).Fill({0x20, 0x40, 0x60}, {0, 0, 320, 240});
  recording.Data(stream.EndOfFrame().Take());
  for (int frame = 0; frame < kFrames; ++frame) {
    const int32_t width = 40 + frame % 37;
    const int32_t height = 30 + frame % 23;
    stream.CreateSurface(1, {width, height}).Fill({0xFF, uint8_t(frame), 0}, {0, 0, width, height});
    stream.ChangeSurface(0).Fill({0, 0, uint8_t(frame)}, {frame % 300, 10, frame % 300 + 20, 30});
    recording.Data(stream.EndOfFrame().Take()).Pause(kFrameMs);
  }
  const std::string session = Path("resize.qxr");
  ASSERT_TRUE(recording.WriteFile(session));

  setenv("VDQX_CAPTURE_TOKEN", kToken, 1);
  ChildProcess host({VDQX_HOST_PATH, "--headless", session});
  std::atomic<bool> hostEnded{false};
  std::atomic<int> framesRead{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!hostEnded) {
        ChildProcess reader({SURFACE_READER, std::to_string(host.Pid()), "--surface", "1", "--frames", "1"});
        if (reader.Wait() == kExitRead) ++framesRead;
      }
    });
  }
  const auto end = std::chrono::steady_clock::now() + kHostDeadline;
  while (host.Running() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool ended = !host.Running();
  if (!ended) host.Signal(SIGKILL);
  hostEnded = true;
  for (std::thread& reader : readers) reader.join();
  ASSERT_TRUE(ended) << "the host hung";
  EXPECT_EQ(host.Wait(), 0);
  EXPECT_GT(framesRead.load(), 0) << "no reader read surface 1";
  RecordProperty("readers_that_read_surface_1", std::to_string(framesRead.load()));
  EXPECT_EQ(ObjectsOf(host.Pid()), std::vector<std::string>{});
}

}  // namespace
}  // namespace surface_test
