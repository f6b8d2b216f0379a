/*
 * Checks process handles, process and module snapshots, and system facts against the real Linux
 * process that runs the tests. The expected values come from Linux itself (fork, getppid) or from
 * facts that a test has set. The fixture's machine lives as long as one test, so a changed fact is
 * set and read back within the same test body.
 */
#include "win32/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "win32/handles.h"
#include "win32/machine_testing.h"
#include "win32/sync.h"

namespace {

class ProcessTest : public ::testing::Test {
 protected:
  win32::testing::ScopedTestMachine machine_;
};

TEST_F(ProcessTest, AHandleWaitsForTheEndOfTheProcess) {
  // The pipe holds the child alive: it blocks in read until the parent writes one byte, so the
  // test decides when the process ends.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  if (child == 0) {
    char byte;
    (void)!read(go[0], &byte, 1);
    // _exit ends the forked copy without running the test program's exit handlers or flushing its
    // inherited buffers a second time.
    _exit(5);
  }
  const win32::UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, child));
  ASSERT_TRUE(process);
  EXPECT_EQ(GetProcessId(process.get()), static_cast<DWORD>(child));
  // The child is still blocked on the pipe, so a short wait has to run out.
  EXPECT_EQ(WaitForSingleObject(process.get(), 10), WAIT_TIMEOUT);
  (void)!write(go[1], "x", 1);
  EXPECT_EQ(WaitForSingleObject(process.get(), 5000), WAIT_OBJECT_0);
  waitpid(child, nullptr, 0);
  close(go[0]);
  close(go[1]);
}

TEST_F(ProcessTest, OpeningAProcessThatIsNotThereFails) {
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0), nullptr);
  // Linux process ids stay far below this number, so no process can have it. The error code
  // checked next belongs to this call.
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7FFFFFF0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ProcessTest, SnapshotListsThisProcessAndItsModules) {
  const win32::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPMODULE, 0));
  ASSERT_TRUE(snapshot);
  PROCESSENTRY32W entry{};
  // The caller states the structure's size before the first call; the module entry below needs the
  // same.
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) {
      found = true;
      EXPECT_EQ(std::u16string(entry.szExeFile), u"windows_tests");
      EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(getppid()));
    }
  }
  EXPECT_TRUE(found);
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  ASSERT_TRUE(Module32FirstW(snapshot.get(), &module));
  EXPECT_EQ(std::u16string(module.szModule), u"windows_tests");

  char16_t path[MAX_PATH];
  // Goes in as the capacity in characters and comes back as the length of the path, which then
  // bounds the string.
  DWORD length = MAX_PATH;
  ASSERT_TRUE(QueryFullProcessImageNameW(GetCurrentProcess(), 0, path, &length));
  EXPECT_EQ(std::u16string(path, length), u"C:\\Program Files\\Orvane\\YRA Client\\windows_tests");
}

TEST_F(ProcessTest, FactsComeFromLinuxUnlessATestSetsThem) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(std::stoi(win32::ReadFact(win32::Fact::kProcessorCount))));

  win32::testing::SetFact(win32::Fact::kProcessorCount, "3");
  win32::testing::SetFact(win32::Fact::kUserName, "alice");
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwNumberOfProcessors, 3u);
  // The mask has one bit per processor: 3 processors give binary 111, which is 7.
  EXPECT_EQ(info.dwActiveProcessorMask, 0x7u);
  char16_t name[16];
  // Too short on purpose: "alice" needs 5 characters and a terminator. The failed call stores 6
  // here, and the second call passes that 6 back as its capacity.
  DWORD length = 3;
  EXPECT_FALSE(GetUserNameW(name, &length));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 6u);
  ASSERT_TRUE(GetUserNameW(name, &length));
  EXPECT_EQ(std::u16string(name), u"alice");
  char16_t profile[MAX_PATH];
  // The lower-case name shows that lookup ignores case, and the value follows the user name set
  // above.
  const DWORD written = GetEnvironmentVariableW(u"userprofile", profile, MAX_PATH);
  EXPECT_EQ(std::u16string(profile, written), u"C:\\Users\\alice");
}

}  // namespace
