#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "utility/file_operations.h"
#include "utility/file_util.h"
#include "utility/registry.h"
#include "utility_test_machine.h"
#include "win32/files.h"
#include "win32/known_folders.h"
#include "win32/shortcuts.h"

namespace {

using OrvaneUtility::FileUtil;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class FileServicesTest : public UtilityTest {
 protected:
  FileServicesTest() { CreateDirectoryW(kFolder, nullptr); }

  static std::string Host(const std::u16string& path) { return win32::HostPath(path.c_str()); }
  static void Write(const std::u16string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(Host(path)).parent_path());
    std::ofstream(Host(path), std::ios::binary) << bytes;
  }
  static std::string Read(const std::u16string& path) {
    std::ifstream in(Host(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  static constexpr const char16_t* kFolder = u"C:\\Work";
  FileUtil files;
};

TEST_F(FileServicesTest, RegistryReadsTrimTextsAndKeepDefaults) {
  Registry registry;
  ASSERT_TRUE(registry.WriteString(HKEY_CURRENT_USER, u"Software\\A\\B\\C", u"Word", u" word \n"));
  std::u16string text;
  EXPECT_TRUE(registry.ReadString(HKEY_CURRENT_USER, u"Software\\A\\B\\C", u"Word", text, u"dflt"));
  EXPECT_EQ(text, u"word");
  EXPECT_FALSE(registry.ReadString(HKEY_CURRENT_USER, u"Software\\A\\B\\C", u"Missing", text, u"dflt"));
  EXPECT_EQ(text, u"dflt");
  registry.WriteString(HKEY_CURRENT_USER, u"Software\\A", u"Empty", u"");
  EXPECT_TRUE(registry.ReadString(HKEY_CURRENT_USER, u"Software\\A", u"Empty", text, u"dflt"));
  EXPECT_EQ(text, u"");

  const auto key = win32::RegistryKey::Create(HKEY_CURRENT_USER, u"Software\\A");
  for (const DWORD stored : {2u, 0u}) {
    RegSetValueExW(key.get(), u"Flag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), 4);
    bool flag = stored == 0;
    EXPECT_TRUE(registry.ReadBool(HKEY_CURRENT_USER, u"Software\\A", u"Flag", flag, false));
    EXPECT_EQ(flag, stored != 0);
  }
  bool flag = false;
  EXPECT_FALSE(registry.ReadBool(HKEY_CURRENT_USER, u"Software\\A", u"None", flag, true));
  EXPECT_TRUE(flag);
}

TEST_F(FileServicesTest, FileOperationsReadTextModeAndBinaryAlike) {
  Write(u"C:\\Work\\lines.txt", "one\r\ntwo\r\n");
  FileOperations operations;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(operations.ReadFile("C:\\Work\\lines.txt", std::ios_base::in, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("one\ntwo\n\0\0", 10));
  ASSERT_TRUE(operations.ReadFile("C:\\Work\\lines.txt", std::ios_base::in | std::ios_base::binary, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "one\r\ntwo\r\n");

  std::vector<uint8_t> untouched = {1, 2};
  EXPECT_FALSE(operations.ReadFile("C:\\Work\\missing.txt", std::ios_base::in, untouched));
  EXPECT_THAT(untouched, ElementsAre(1, 2));
  Write(u"C:\\Work\\empty.txt", "");
  std::vector<uint8_t> empty;
  EXPECT_TRUE(operations.ReadFile("C:\\Work\\empty.txt", std::ios_base::in, empty));
  EXPECT_TRUE(empty.empty());

  const std::string text = "a\nb";
  ASSERT_TRUE(
      operations.WriteFile("C:\\Work\\out.txt", std::vector<uint8_t>(text.begin(), text.end()), std::ios_base::out));
  EXPECT_EQ(Read(u"C:\\Work\\out.txt"), "a\r\nb");
}

TEST_F(FileServicesTest, TextFilesAreWrittenAndReadWhole) {
  EXPECT_TRUE(files.WriteTextFile(u"C:\\Work\\a.txt", "hello", false));
  std::string text;
  EXPECT_TRUE(files.ReadTextFile(u"C:\\Work\\a.txt", text, false));
  EXPECT_EQ(text, "hello");
  EXPECT_FALSE(files.ReadTextFile(u"C:\\Work\\none.txt", text, false));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(files.WriteTextFile(u"C:\\Missing\\Folder\\a.txt", "x", false));
}

TEST_F(FileServicesTest, AFailedWriteOrReadIsReported) {
  win32::testing::FailCall("WriteFile", 1, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(files.WriteTextFile(u"C:\\Work\\a.txt", "hello", false));
  win32::testing::FailCall("WriteFile", 1, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(files.WriteWideTextFile(u"C:\\Work\\w.txt", u"hello", false));
  ASSERT_TRUE(files.WriteWideTextFile(u"C:\\Work\\w.txt", u"hello", false));
  char16_t buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  win32::testing::FailCall("ReadFile", 1, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(files.ReadWideTextFile(u"C:\\Work\\w.txt", buffer, sizeof buffer, false));
  EXPECT_EQ(buffer[0], u'\0');
}

TEST_F(FileServicesTest, WideTextIsAlwaysTerminated) {
  ASSERT_TRUE(files.WriteWideTextFile(u"C:\\Work\\w.txt", u"abcdefgh", false));
  EXPECT_EQ(Read(u"C:\\Work\\w.txt").size(), 16u);
  char16_t buffer[4];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_TRUE(files.ReadWideTextFile(u"C:\\Work\\w.txt", buffer, sizeof buffer, false));
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_FALSE(files.ReadWideTextFile(u"C:\\Work\\none.txt", buffer, sizeof buffer, false));
}

TEST_F(FileServicesTest, ActingAsTheUserNeedsAShell) {
  std::string text;
  EXPECT_FALSE(files.WriteTextFile(u"C:\\Work\\u.txt", "x", true));
  EXPECT_FALSE(Exists(u"C:\\Work\\u.txt"));
  const FakeShell shell(OtherUser(u"alice", u"S-1-5-21-5-5-5-1001"));
  EXPECT_TRUE(files.WriteTextFile(u"C:\\Work\\u.txt", "x", true));
  EXPECT_TRUE(files.ReadTextFile(u"C:\\Work\\u.txt", text, true));
  EXPECT_TRUE(win32::CurrentThreadUser().isProcessUser);
}

TEST_F(FileServicesTest, DeletingGoesPermanentlyOrToTheRecycleBin) {
  bool existed = true;
  EXPECT_FALSE(files.DeletePath(u"C:\\Work\\none", existed, true, false));
  EXPECT_FALSE(existed);
  Write(u"C:\\Work\\tree\\sub\\f.txt", "x");
  EXPECT_TRUE(files.DeletePath(u"C:\\Work\\tree", existed, true, false));
  EXPECT_TRUE(existed);
  EXPECT_FALSE(Exists(u"C:\\Work\\tree"));
  Write(u"C:\\Work\\g.txt", "x");
  EXPECT_TRUE(files.DeletePath(u"C:\\Work\\g.txt", existed, false, false));
  EXPECT_FALSE(Exists(u"C:\\Work\\g.txt"));
  EXPECT_TRUE(Exists(u"C:\\$Recycle.Bin"));
}

TEST_F(FileServicesTest, PurgingKeepsEachCallsRootAndFollowsNoLink) {
  Write(u"C:\\Work\\first\\a.txt", "x");
  Write(u"C:\\Work\\first\\old\\b.txt", "x");
  Write(u"C:\\Work\\second\\c.txt", "x");
  Write(u"C:\\Outside\\keep.txt", "x");
  std::filesystem::create_directory_symlink(Host(u"C:\\Outside"), Host(u"C:\\Work\\second\\link"));
  // Ages are measured from the last access: the sub-folder was last touched long ago.
  const std::string old = Host(u"C:\\Work\\first\\old");
  struct timespec times[2] = {{1000, 0}, {1000, 0}};
  utimensat(AT_FDCWD, old.c_str(), times, 0);
  utimensat(AT_FDCWD, Host(u"C:\\Outside").c_str(), times, 0);

  EXPECT_EQ(files.PurgeFolder(u"C:\\Work\\first", 0, 1, 0, 0), OrvaneUtility::kPurgeFailed);
  EXPECT_TRUE(Exists(u"C:\\Work\\first"));
  EXPECT_FALSE(Exists(u"C:\\Work\\first\\a.txt"));
  EXPECT_FALSE(Exists(u"C:\\Work\\first\\old"));

  EXPECT_EQ(files.PurgeFolder(u"C:\\Work\\second", 0, 0, 0, 0), OrvaneUtility::kPurgeFailed);
  EXPECT_TRUE(Exists(u"C:\\Work\\second"));
  EXPECT_FALSE(Exists(u"C:\\Work\\second\\c.txt"));
  EXPECT_TRUE(Exists(u"C:\\Outside\\keep.txt"));

  EXPECT_EQ(files.PurgeFolder(u"", 0, 0, 0, 0), OrvaneUtility::kPurgeFailed);
  EXPECT_EQ(files.PurgeFolder(u"C:\\Work\\none", 0, 0, 0, 0), OrvaneUtility::kPurgeFailed);
  // The largest limits do not wrap into the past.
  Write(u"C:\\Work\\third\\young\\d.txt", "x");
  files.PurgeFolder(u"C:\\Work\\third", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
  EXPECT_TRUE(Exists(u"C:\\Work\\third\\young\\d.txt"));
}

TEST_F(FileServicesTest, SubFoldersAreListedByName) {
  Write(u"C:\\Work\\list\\A\\x", "");
  Write(u"C:\\Work\\list\\B\\x", "");
  Write(u"C:\\Work\\list\\C", "");
  EXPECT_THAT(files.EnumerateDirectories(u"C:\\Work\\list"), UnorderedElementsAre(u"A", u"B"));
  EXPECT_TRUE(Logged("Found directory: C:\\Work\\list\\A\n"));
  EXPECT_TRUE(files.EnumerateDirectories(u"C:\\Work\\none").empty());
  EXPECT_THAT(Lines(), ::testing::Contains(::testing::StartsWith("FindFirstFile failed Error: ")));
}

TEST_F(FileServicesTest, VersionsComeFromTheFilesVersionRecord) {
  VS_FIXEDFILEINFO record{};
  record.dwSignature = VS_FFI_SIGNATURE;
  record.dwFileVersionMS = (10u << 16) | 0;
  record.dwFileVersionLS = (19041u << 16) | 1;
  std::string bytes(64, 'p');
  bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  Write(u"C:\\Work\\module.dll", bytes);
  EXPECT_EQ(files.GetFileVersionString(u"C:\\Work\\module.dll"), u"10.0.19041.1");
  Write(u"C:\\Work\\plain.dll", "no version");
  EXPECT_EQ(files.GetFileVersionString(u"C:\\Work\\plain.dll"), u"");
  EXPECT_EQ(files.GetFileVersionString(nullptr), u"");
}

TEST_F(FileServicesTest, NamesFoldersAndTexts) {
  Write(u"C:\\Work\\name.txt", "");
  EXPECT_EQ(files.GetFileNameFromPath(u"C:\\Work\\name.txt"), u"name.txt");
  EXPECT_EQ(files.GetFileNameFromPath(u"C:\\Work\\none.txt"), u"");
  const std::u16string folder = files.GetModuleFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), u'\\');
  EXPECT_EQ(files.ExtractBetween(u"a[x]b", u"[", u"]"), u"x");
  EXPECT_EQ(files.ExtractBetween(u"a[x", u"[", u"]"), u"");
  EXPECT_EQ(files.FormatString(u"%d-%s", 7, u"x"), u"7-x");
  const FILETIME epoch{0xD53E8000, 0x019DB1DE};
  EXPECT_EQ(files.FileTimeToUnixSeconds(&epoch), 0);
  EXPECT_EQ(files.FileTimeToUnixSeconds(nullptr), 0);
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(files.FormatTime(0), u"01-01-1970 00:00:00");
}

TEST_F(FileServicesTest, ShortcutsAreSavedOnceAndNotReplaced) {
  ASSERT_TRUE(files.CreateShortcut(u"C:\\Apps\\app.exe", u"C:\\Work\\app.lnk", u"The app", u"C:\\Apps\\app.ico"));
  EXPECT_TRUE(files.CreateShortcut(u"C:\\Apps\\other.exe", u"C:\\Work\\app.lnk", u"", u""));
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  ASSERT_EQ(file->Load(u"C:\\Work\\app.lnk", 0), S_OK);
  char16_t text[MAX_PATH] = {};
  link->GetPath(text, MAX_PATH);
  EXPECT_EQ(std::u16string(text), u"C:\\Apps\\app.exe");
  link->GetDescription(text, MAX_PATH);
  EXPECT_EQ(std::u16string(text), u"The app");
  file->Release();
  link->Release();
  CoUninitialize();
  EXPECT_FALSE(win32::ComInitializedOnThread());
}

TEST_F(FileServicesTest, EveryoneGetsTheLevelsAccess) {
  Write(u"C:\\Work\\shared.txt", "");
  const std::string host = Host(u"C:\\Work\\shared.txt");
  chmod(host.c_str(), 0600);
  files.GrantEveryoneAccess(u"C:\\Work\\shared.txt", 1);
  struct stat info {};
  stat(host.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0604u);
  files.GrantEveryoneAccess(u"C:\\Work\\shared.txt", 7);
  stat(host.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileServicesTest, MissingWrappersCannotMakeAFileUtility) {
  EXPECT_THROW(FileUtil(nullptr, std::make_shared<OvnSecurityTokenApiWrapper>()), std::exception);
  EXPECT_THROW(FileUtil(std::make_shared<OvnFileApiWrapper>(), nullptr), std::exception);
}

}  // namespace
