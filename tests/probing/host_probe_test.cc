// vdqx-host --probe as a user runs it, twice on one machine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct ProbeRun {
  std::string table;   // standard output
  std::string traces;  // standard error
};

class HostProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run at the same time out of each other's
    // folders.
    folder_ = std::filesystem::temp_directory_path() / ("vdqx-host-probe-test-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same number may have left, since an old cache would
    // spoil the first probe.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "machine");
    std::ofstream(folder_ / "empty.qxr").flush();
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot break the test.
    std::filesystem::remove_all(folder_, ignored);
  }

  ProbeRun Probe() {
    const std::filesystem::path traces = folder_ / "traces.txt";
    // Both runs get the same machine folder, which is how the second finds the first one's
    // results. Standard error goes to a file because popen pipes standard output alone.
    const std::string command = "VDQX_MACHINE='" + (folder_ / "machine").string() + "' '" VDQX_HOST_PATH "' '" +
                                (folder_ / "empty.qxr").string() + "' --probe --headless --verbose 2>'" +
                                traces.string() + "'";
    ProbeRun run;
    FILE* output = ::popen(command.c_str(), "r");
    if (!output) return run;
    char line[512];
    while (std::fgets(line, sizeof line, output))
      // The last line carries the run's duration.
      if (std::string(line).rfind("vdqx-host: 0 frames", 0) != 0) run.table += line;
    ::pclose(output);
    // Read after pclose, which waits for the program to end, so the traces are complete.
    std::ifstream in(traces);
    run.traces.assign(std::istreambuf_iterator<char>(in), {});
    return run;
  }

  std::filesystem::path folder_;
};

TEST_F(HostProbeTest, ASecondProbeGivesTheSameTableWithoutDecoding) {
  const ProbeRun first = Probe();
  const ProbeRun second = Probe();
  EXPECT_NE(first.table.find("H.264 4:2:0 stream         supported"), std::string::npos) << first.table;
  EXPECT_NE(first.table.find("The session offers: H.264"), std::string::npos) << first.table;
  EXPECT_NE(first.traces.find("CreateDecodeContext"), std::string::npos);
  EXPECT_EQ(second.table, first.table);
  // No decode context in the second run's traces means that its table came from stored results.
  EXPECT_EQ(second.traces.find("CreateDecodeContext"), std::string::npos);
}

}  // namespace
