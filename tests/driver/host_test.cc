// vdqx-host as other programs use it: its exit statuses, its upstream file and its screenshot.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "server/recording.h"
#include "server/stream.h"
#include "shared_surfaces/memory/shared_directory.h"

extern char** environ;

namespace {

struct HostRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("vdqx-host-test-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string Path(const char* name) const { return (folder_ / name).string(); }

  std::string Write(const server::Recording& recording) const {
    const std::string path = Path("session.qxr");
    EXPECT_TRUE(recording.WriteFile(path));
    return path;
  }

  HostRun Host(const std::string& arguments) const {
    const std::string command =
        "VDQX_MACHINE=" + Path("machine") + " " VDQX_HOST_PATH " --headless " + arguments + " 2>&1";
    HostRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, got);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  std::vector<uint8_t> Read(const std::string& path) const {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
  }

  std::filesystem::path folder_;
};

server::InitParams Init(uint32_t width, uint32_t height) {
  server::InitParams init;
  init.echoValue = 0x01020304;
  init.width = width;
  init.height = height;
  return init;
}

TEST_F(HostTest, PlaysARecordingToTheEndAndSavesTheWindow) {
  server::Recording recording;
  recording.Data(server::Stream().Init(Init(200, 100)).Fill({0, 0xFF, 0}, {0, 0, 200, 100}).EndOfFrame().Take())
      .Pause(5);
  const HostRun run = Host(Write(recording) + " --screenshot " + Path("shot.png") + " --upstream " + Path("up.bin"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("1 frames"), std::string::npos) << run.output;
  const std::vector<uint8_t> png = Read(Path("shot.png"));
  ASSERT_GT(png.size(), 24u);
  // The picture has the session's size: width and height of the header chunk, big-endian.
  EXPECT_EQ(std::vector<uint8_t>(png.begin() + 16, png.begin() + 24),
            (std::vector<uint8_t>{0, 0, 0, 200, 0, 0, 0, 100}));
  const std::vector<uint8_t> upstream = Read(Path("up.bin"));
  ASSERT_GT(upstream.size(), 3u);
  EXPECT_EQ(upstream[0], 2) << "the module header comes first";
  const std::vector<uint8_t> acknowledgement{0, 7, 0, 5, 0, 21, 4, 3, 2, 1};
  EXPECT_NE(std::search(upstream.begin(), upstream.end(), acknowledgement.begin(), acknowledgement.end()),
            upstream.end());
}

TEST_F(HostTest, ADriverThatEndsTheSessionGivesStatusOneAndItsErrorText) {
  server::Recording recording;
  recording.Data(server::Stream().Init(Init(64, 64)).EndOfFrame().Byte(0xE0).Take());
  const HostRun run = Host(Write(recording));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("QX Protocol error: Invalid command"), std::string::npos) << run.output;
}

TEST_F(HostTest, UnusableInputGivesStatusTwo) {
  server::Recording recording;
  recording.Data(server::Stream().Init(Init(64, 64)).EndOfFrame().Take());
  std::vector<uint8_t> cut = recording.Serialize();
  cut.insert(cut.end(), {0, 10, 0, 1, 2});
  {
    std::ofstream file(Path("cut.qxr"), std::ios::binary);
    file.write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  }
  const HostRun cutShort = Host(Path("cut.qxr") + " --upstream " + Path("up.bin"));
  EXPECT_EQ(cutShort.status, 2) << cutShort.output;
  const std::vector<uint8_t> acknowledgement{0, 7, 0, 5, 0, 21};
  const std::vector<uint8_t> upstream = Read(Path("up.bin"));
  EXPECT_NE(std::search(upstream.begin(), upstream.end(), acknowledgement.begin(), acknowledgement.end()),
            upstream.end())
      << "what came before the cut was played";

  for (const std::string& arguments : {std::string("--monitor 640"), std::string("--set NoSection"),
                                       std::string("--no-such-option"), Path("missing.qxr")})
    EXPECT_EQ(Host(arguments).status, 2) << arguments;
}

TEST_F(HostTest, ReadsRecordsFromStandardInputAsTheyCome) {
  server::Recording recording;
  recording.Data(server::Stream().Init(Init(64, 64)).EndOfFrame().Take());
  const std::vector<uint8_t> bytes = recording.Serialize();
  const std::string command = "VDQX_MACHINE=" + Path("machine") + " " VDQX_HOST_PATH " --headless - --upstream " +
                              Path("up.bin") + " > " + Path("out.txt") + " 2>&1";
  FILE* input = ::popen(command.c_str(), "w");
  ASSERT_NE(input, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), input), bytes.size());
  std::fflush(input);
  // The acknowledgement is sent while standard input is still open.
  const std::vector<uint8_t> acknowledgement{0, 7, 0, 5, 0, 21, 4, 3, 2, 1};
  bool acknowledged = false;
  for (int wait = 0; wait < 500 && !acknowledged; ++wait) {
    const std::vector<uint8_t> upstream = Read(Path("up.bin"));
    acknowledged =
        std::search(upstream.begin(), upstream.end(), acknowledgement.begin(), acknowledgement.end()) != upstream.end();
    if (!acknowledged) ::usleep(10000);
  }
  const int status = ::pclose(input);
  EXPECT_TRUE(acknowledged);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(HostTest, HelpIsNoError) {
  const HostRun run = Host("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("--screenshot"), std::string::npos);
}

TEST_F(HostTest, UnusableRecordingsAndScreenshotsGiveStatusTwoWithALineThatNamesThem) {
  server::Recording recording;
  recording.Data(server::Stream().Init(Init(64, 64)).Fill({0, 0, 255}, {0, 0, 64, 64}).EndOfFrame().Take());
  const std::string good = Write(recording);
  std::filesystem::create_directories(Path("folder"));
  std::ofstream(Path("empty.qxr")).close();
  const struct {
    std::string arguments, named;
  } cases[] = {
      {Path("folder"), Path("folder")},
      {Path("empty.qxr"), Path("empty.qxr")},
      {good + " --screenshot " + Path("missing/shot.png"), Path("missing/shot.png")},
      {good + " --screenshot " + Path("folder"), Path("folder")},
      {good + " --screenshot /dev/full", "/dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const HostRun run = Host(c.arguments);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("vdqx-host: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
  }
  EXPECT_EQ(Host("- < /dev/null").status, 2) << "standard input that ends before its first record";
}

TEST_F(HostTest, EachSetTakesOneSettingThatTheDriverReads) {
  server::Recording recording;
  recording.Data(server::Stream().Init(Init(64, 64)).EndOfFrame().Byte(0xE0).Take());
  const std::string path = Write(recording);
  // Without the setting the invalid command ends the session; with it, the recording plays to its end, wherever it
  // stands among the options.
  EXPECT_EQ(Host(path).status, 1);
  for (const std::string& arguments :
       {"--set Quillex3.0:Qx2IgnoreParsingErrors=1 " + path, path + " --set quillex3.0:qx2ignoreparsingerrors=on",
        "--set Quillex3.0:Qx2IgnoreParsingErrors=1 --set PKClient:PreferredGraphicsMode=0x3 " + path,
        "--set Quillex3.0:Qx2IgnoreParsingErrors=1 --set Quillex3.0:ForceFrameAckSubchannel=0xFFFFFFFF " + path}) {
    const HostRun run = Host(arguments);
    EXPECT_EQ(run.status, 0) << arguments << "\n" << run.output;
  }
  const struct {
    std::string setting, said;
  } refused[] = {
      {"Quillex3.0:NoSuchKey=1", "the driver has no setting Quillex3.0:NoSuchKey"},
      {"NoSuchSection:Qx2IgnoreParsingErrors=1", "the driver has no setting NoSuchSection:Qx2IgnoreParsingErrors"},
      {"Quillex3.0:HBCCapMB=12MB", "HBCCapMB wants a 32-bit integer"},
      {"Quillex3.0:HBCCapMB=0x100000000", "HBCCapMB wants a 32-bit integer"},
      {"Quillex3.0:Qx2IgnoreParsingErrors=maybe", "Qx2IgnoreParsingErrors wants a boolean"},
      {"Quillex3.0:Qx2IgnoreParsingErrors", "--set wants SECTION:KEY=VALUE"},
  };
  for (const auto& r : refused) {
    const HostRun run = Host("--set " + r.setting + " " + path);
    EXPECT_EQ(run.status, 2) << r.setting << "\n" << run.output;
    EXPECT_NE(run.output.find(r.said), std::string::npos) << run.output;
  }
}

// A virtual X server of the test's own, on the first free display.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    numberPipe_ = ends[0];
    const std::string fd = std::to_string(ends[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-noreset",   "-nolisten",
                          "tcp",  "-screen",    "0",        "640x480x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end stays open in the server only (dup2 onto itself clears its close-on-exec flag).
    posix_spawn_file_actions_adddup2(&actions, ends[1], ends[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // The server writes the display's number once it takes clients, and again whenever it starts over; the pipe
    // stays open for as long as the server runs, since a write that fails ends the server.
    pollfd ready{numberPipe_, POLLIN, 0};
    char digits[16] = {};
    if (pid_ > 0 && ::poll(&ready, 1, 10000) == 1 && ::read(numberPipe_, digits, sizeof digits - 1) > 0)
      number_ = std::string(digits, std::strcspn(digits, "\n"));
  }
  ~VirtualDisplay() {
    End();
    if (numberPipe_ >= 0) ::close(numberPipe_);
  }

  const std::string& Number() const { return number_; }
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int numberPipe_ = -1;
  std::string number_;
};

TEST_F(HostTest, ADisplayThatGoesAwayEndsTheSessionInGoodOrder) {
  VirtualDisplay display;
  ASSERT_FALSE(display.Number().empty()) << "Xvfb did not start";
  // The built-in sample plays for seconds; the display goes once the session has begun.
  const std::string command = "DISPLAY=:" + display.Number() + " VDQX_MACHINE=" + Path("machine") +
                              " " VDQX_HOST_PATH " --upstream " + Path("up.bin") + " --screenshot " + Path("shot.png") +
                              " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  for (int wait = 0; wait < 1000 && Read(Path("up.bin")).empty(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  display.End();
  std::string output;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 3) << output;
  EXPECT_NE(output.find("the display went away; the session was closed"), std::string::npos) << output;
  EXPECT_GT(Read(Path("shot.png")).size(), 24u) << "the picture is still saved";
}

}  // namespace
