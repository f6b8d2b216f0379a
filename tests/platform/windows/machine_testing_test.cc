// The tests' own machines: each in a folder of its own that goes with it, including the machine of a death test's
// child process, which ends without destructors.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "win32/machine_testing.h"

namespace {

bool HoldsAMachine(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("vdqx-machine-")) return true;
  return false;
}

TEST(ScopedTestMachineTest, AChildProcessMachineLiesInsideTheParentsAndGoesWithIt) {
  std::filesystem::path parent;
  {
    win32::testing::ScopedTestMachine machine;
    parent = machine.folder();
    EXPECT_STREQ(std::getenv("VDQX_MACHINE"), parent.c_str());
    // The child process runs this test again, so it makes the machine above, then the one of the statement, and
    // ends without destroying either.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          auto* const child = new win32::testing::ScopedTestMachine;
          std::exit(child->folder().parent_path() == parent ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(HoldsAMachine(parent)) << "the child's machine lies inside this one";
  }
  EXPECT_FALSE(std::filesystem::exists(parent));
}

TEST(ScopedTestMachineTest, AMachineOfItsOwnGivesBackThePreviousOne) {
  ::setenv("VDQX_MACHINE", "/nonexistent/folder", 1);
  {
    win32::testing::ScopedTestMachine machine;
    // A folder that is no test machine holds none: the new one goes to the temporary folder.
    EXPECT_EQ(machine.folder().parent_path(), std::filesystem::temp_directory_path());
  }
  EXPECT_STREQ(std::getenv("VDQX_MACHINE"), "/nonexistent/folder");
  ::unsetenv("VDQX_MACHINE");
}

}  // namespace
