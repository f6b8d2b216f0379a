// The whole way, in real processes: vdqx-host plays the built-in sample session, which announces a profile, and
// vdqx-surface-reader reads the session's desktop from shared memory until the host has ended.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "png_picture.h"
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

}  // namespace
}  // namespace surface_test
