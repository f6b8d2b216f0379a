/*
 * Loads shared objects under the names of Windows DLLs and checks where the loader looks for them.
 * One test module is built beside the test program, and tests copy it under new names into other
 * folders, so that finding a name proves which folder was searched. Successful loads are paired
 * with FreeLibrary.
 */
#include "win32/loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "win32/files.h"
#include "win32/machine_testing.h"

namespace {

using Answer = int (*)();

// Follows the link to the running executable, so the answer does not depend on the current folder,
// which one test changes.
std::filesystem::path TestProgramFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

class LoaderTest : public ::testing::Test {
 protected:
  win32::testing::ScopedTestMachine machine_;
};

TEST_F(LoaderTest, LoadsTheSharedObjectOfADllFromTheApplicationFolder) {
  // The module is libVdqxTestModule.so beside the test program: the "lib" prefix is optional.
  const HMODULE module = LoadLibraryA("VdqxTestModule.dll");
  ASSERT_NE(module, nullptr);
  const auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "VdqxTestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // Looking a module up ignores case and adds no reference, so the single FreeLibrary below is
  // enough.
  EXPECT_EQ(GetModuleHandleW(u"vdqxtestmodule.DLL"), module);

  // Its path is on the drive, in the application folder.
  char16_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  const std::u16string expected = u"C:\\Program Files\\Orvane\\YRA Client\\" VDQX_TEST_MODULE_FILE_WIDE;
  EXPECT_EQ(std::u16string(path, length), expected);
  // A missing file would give INVALID_FILE_ATTRIBUTES, which has every bit set, and fail this
  // check too.
  EXPECT_EQ(GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY, 0u);  // and the path opens
  char16_t small[8];
  // A return value equal to the capacity means the path was cut: seven characters, "C:\Prog", and
  // the closing null.
  EXPECT_EQ(GetModuleFileNameW(module, small, 8), 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[7], u'\0');
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoaderTest, NeverLoadsFromTheCurrentFolder) {
  const std::filesystem::path here = machine_.folder() / "cwd";
  std::filesystem::create_directories(here);
  // The copy has a name found in no other folder, so a successful load could come only from the
  // current one.
  std::filesystem::copy_file(TestProgramFolder() / VDQX_TEST_MODULE_FILE, here / "OnlyHere.so");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(here);
  EXPECT_EQ(LoadLibraryA("OnlyHere.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryA(".\\OnlyHere.dll"), nullptr);
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  std::filesystem::current_path(previous);
}

TEST_F(LoaderTest, LoadsFromTheSystemFolderAndByMachinePath) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows\\System32", nullptr));
  const std::string system = win32::HostPath(u"C:\\Windows\\System32");
  // The copy is made by the host's library, which needs the host path of the system folder.
  std::filesystem::copy_file(TestProgramFolder() / VDQX_TEST_MODULE_FILE, system + "/Sys.so");

  const HMODULE fromSystem = LoadLibraryA("Sys.dll");
  ASSERT_NE(fromSystem, nullptr);
  // A full path in another case leads to the module already loaded, so the same handle comes back,
  // and each of the two loads needs its own FreeLibrary.
  const HMODULE byPath = LoadLibraryA("C:\\WINDOWS\\system32\\Sys.dll");
  EXPECT_EQ(byPath, fromSystem);  // the same module, counted twice
  EXPECT_TRUE(FreeLibrary(byPath));
  EXPECT_TRUE(FreeLibrary(fromSystem));
  // The second ".." would climb above the root of the drive.
  EXPECT_EQ(LoadLibraryA("C:\\Windows\\..\\..\\Sys.dll"), nullptr);
}

TEST_F(LoaderTest, TheExecutableIsInTheApplicationFolder) {
  char16_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(std::u16string(path, length), u"C:\\Program Files\\Orvane\\YRA Client\\windows_tests");
  char narrow[MAX_PATH];
  // The path is plain ASCII, so the narrow form has as many bytes as the wide one has characters.
  EXPECT_EQ(GetModuleFileNameA(nullptr, narrow, MAX_PATH), length);
  EXPECT_STREQ(narrow, "C:\\Program Files\\Orvane\\YRA Client\\windows_tests");
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

}  // namespace
