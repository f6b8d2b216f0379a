/*
 * Exercises the Win32 file calls against a machine whose C: drive is an ordinary host folder, so
 * results can be checked from both sides. Tests create files through Windows paths, then look at
 * them through further Win32 calls or through the C++ library under Drive(). The last error is
 * read right after the call it belongs to, because a later call may replace it. Files are created
 * inside each test's own machine, and the tests share nothing.
 */
#include "win32/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "win32/handles.h"
#include "win32/machine_testing.h"
#include "win32/process.h"

namespace {

class FilesTest : public ::testing::Test {
 protected:
  // Wraps the handle so that it is closed on leaving its scope; a failed open gives a wrapper that
  // tests false. When the result is used only inside an ASSERT or EXPECT, the file is closed again
  // by the end of that statement, which the tests use to create empty files.
  win32::UniqueHandle Open(const char16_t* path, DWORD access, DWORD disposition) {
    return win32::UniqueHandle(
        CreateFileW(path, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  std::filesystem::path Drive() const { return machine_.folder() / "drive" / "c"; }

  win32::testing::ScopedTestMachine machine_;
};

TEST_F(FilesTest, MachinePathsMapIntoTheDriveFolder) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  {
    // The block closes the handle before the host stream opens the same file. The path mixes both
    // kinds of slash on purpose.
    const auto file = Open(u"C:/Data\\Notes.txt", GENERIC_WRITE, CREATE_NEW);
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
  }
  std::ifstream linux(Drive() / "Data" / "Notes.txt");
  std::string content;
  std::getline(linux, content);
  EXPECT_EQ(content, "hello");

  // Any case, the long-path prefix and "." and ".." that stay on the drive all name the same file.
  for (const char16_t* path :
       {u"c:\\DATA\\notes.TXT", u"\\\\?\\C:\\Data\\Notes.txt", u"C:\\Data\\.\\x\\..\\Notes.txt"}) {
    // In the last path "." is dropped and "x" is cancelled by "..", which leaves
    // C:\Data\Notes.txt. No folder "x" exists, so the path has to be resolved as text, not by
    // walking the folders.
    const auto file = Open(path, GENERIC_READ, OPEN_EXISTING);
    ASSERT_TRUE(file) << std::string(path, path + std::char_traits<char16_t>::length(path));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(file.get(), &size));
    EXPECT_EQ(size.QuadPart, 5);
  }
}

TEST_F(FilesTest, DotDotNeverLeavesTheDrive) {
  // A file beside the machine folder that no machine path may reach.
  for (const char16_t* path : {u"C:\\..\\secret", u"C:\\Data\\..\\..\\secret", u"C:/../../etc/passwd",
                               u"\\\\server\\share\\file", u"\\\\.\\NoSuchDevice"}) {
    EXPECT_FALSE(Open(path, GENERIC_READ, OPEN_EXISTING))
        << std::string(path, path + std::char_traits<char16_t>::length(path));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    // A failed open alone could just mean that the file is missing. The empty host path shows that
    // the name itself is refused: in C:\Data\..\..\secret the first ".." cancels Data and the
    // second would climb above the root.
    EXPECT_EQ(win32::HostPath(path), "");
  }
  // CREATE_ALWAYS would make a missing file, so the failure can come only from the "|" in the
  // name.
  EXPECT_FALSE(Open(u"C:\\bad|name", GENERIC_WRITE, CREATE_ALWAYS));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_F(FilesTest, DispositionsAndErrorsAreThoseOfWindows) {
  EXPECT_FALSE(Open(u"C:\\missing.txt", GENERIC_READ, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing parent folder is told apart from a missing file in a folder that exists, as above.
  EXPECT_FALSE(Open(u"C:\\NoFolder\\missing.txt", GENERIC_READ, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(Open(u"C:\\a.txt", GENERIC_WRITE, CREATE_NEW));
  EXPECT_FALSE(Open(u"C:\\a.txt", GENERIC_WRITE, CREATE_NEW));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  ASSERT_TRUE(Open(u"C:\\a.txt", GENERIC_WRITE, CREATE_ALWAYS));
  // The temporary handle has already been closed here, so closing it must leave the last error as
  // the open set it.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // success that says the file was there
  // Only a.txt exists, not a folder "a", so the parent of the new folder is missing.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\"));
  EXPECT_FALSE(DeleteFileW(u"C:\\missing.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(DeleteFileW(u"C:\\A.TXT"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\a.txt"), INVALID_FILE_ATTRIBUTES);
  // The handle is checked even though no bytes are asked for.
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(uintptr_t{0x400}), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesTest, ReadsMovesAndFinds) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
  {
    const auto file = Open(u"C:\\Logs\\one.log", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_TRUE(file);
    ASSERT_TRUE(WriteFile(file.get(), "6789", 4, nullptr, nullptr));
  }
  {
    const auto file = Open(u"C:\\Logs\\one.log", GENERIC_READ, OPEN_EXISTING);
    ASSERT_TRUE(file);
    char buffer[8] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "6789");  // a short read at the end is a success
    // The first read took all four bytes, so this one starts at the end of the file: it succeeds
    // with a count of zero.
    ASSERT_TRUE(ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);
  }
  ASSERT_TRUE(Open(u"C:\\Logs\\two.log", GENERIC_WRITE, CREATE_NEW));
  EXPECT_TRUE(MoveFileExW(u"C:\\Logs\\two.log", u"C:\\Logs\\three.txt", 0));
  // The refused move must leave one.log in place, since the next line moves it again with
  // permission to replace. Afterwards three.txt is the only one of these files left.
  EXPECT_FALSE(MoveFileExW(u"C:\\Logs\\one.log", u"C:\\Logs\\three.txt", 0));
  EXPECT_TRUE(MoveFileExW(u"C:\\Logs\\one.log", u"C:\\Logs\\three.txt", MOVEFILE_REPLACE_EXISTING));

  ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs\\Old", nullptr));
  ASSERT_TRUE(Open(u"C:\\Logs\\four.LOG", GENERIC_WRITE, CREATE_NEW));
  std::set<std::u16string> names;
  WIN32_FIND_DATAW found{};
  // Both lower-case logs have been moved away by now. The pattern ignores case, so it matches
  // four.LOG, and the name comes back in the case it was created with.
  const HANDLE find = FindFirstFileW(u"C:\\Logs\\*.log", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // The first call already delivers an entry, so it is stored before the next one is asked for.
  do names.insert(found.cFileName);
  while (FindNextFileW(find, &found));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(find));
  EXPECT_EQ(names, (std::set<std::u16string>{u"four.LOG"}));

  names.clear();
  const HANDLE all = FindFirstFileW(u"C:\\Logs\\*", &found);
  ASSERT_NE(all, INVALID_HANDLE_VALUE);
  do {
    names.insert(found.cFileName);
    if (std::u16string(found.cFileName) == u"Old") {
      EXPECT_TRUE(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
  } while (FindNextFileW(all, &found));
  FindClose(all);
  // The bare "*" also lists the folder itself and its parent, and subfolders next to files.
  EXPECT_EQ(names, (std::set<std::u16string>{u".", u"..", u"Old", u"four.LOG", u"three.txt"}));
  EXPECT_EQ(FindFirstFileW(u"C:\\Logs\\*.none", &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Logs"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
}

TEST_F(FilesTest, RelativePathsAreReadAgainstTheCurrentFolderAndTempIsMade) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Work", nullptr));
  // The current folder starts as the root of C:, which is why the file appears under Drive() /
  // "Work". The folder "x" does not exist here either.
  ASSERT_TRUE(Open(u"Work\\x\\..\\here.txt", GENERIC_WRITE, CREATE_NEW));
  EXPECT_TRUE(std::filesystem::exists(Drive() / "Work" / "here.txt"));

  char16_t buffer[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, buffer);
  // The returned length leaves out the closing null, so the last character of the string is the
  // backslash.
  const std::u16string temp(buffer, length);
  EXPECT_EQ(temp.back(), u'\\');
  EXPECT_NE(GetFileAttributesW(buffer) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // Going to the host path and back must still give a path on the machine.
  EXPECT_NE(win32::MachinePath(win32::HostPath(temp.c_str())), u"");
}

TEST_F(FilesTest, DeleteOnCloseRemovesTheFileWithItsLastHandle) {
  // Raw handles are used because the test decides when each one is closed. The file has to outlive
  // the first close, as the duplicate still refers to it, and disappear with the second.
  HANDLE file =
      CreateFileW(u"C:\\scratch.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  ASSERT_TRUE(CloseHandle(file));
  EXPECT_NE(GetFileAttributesW(u"C:\\scratch.bin"), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(CloseHandle(copy));
  EXPECT_EQ(GetFileAttributesW(u"C:\\scratch.bin"), INVALID_FILE_ATTRIBUTES);
  // Nothing was opened since the close, so the old value names no handle.
  EXPECT_FALSE(CloseHandle(copy));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
