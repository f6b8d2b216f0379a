/*
 * Checks what OHAHelper reports about an installed client: folders, package type, versions, build,
 * launch records and published-application sessions. The tests put values and files into the
 * fixture's simulated machine, ask the helper, then change the state and ask again, so statements
 * within a test depend on their order. Many lookups turn on OhaPackageType in the machine hive:
 * without a 64-bit type the helper reads the 32-bit registry view, so tests that store native
 * values first call Use64BitPackage. One test runs its body in a child process, because it needs
 * the executable to appear at another path.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "fake_shell.h"
#include "utility/oha_helper.h"
#include "utility_test_machine.h"
#include "win32/files.h"
#include "win32/loader.h"
#include "win32/machine.h"
#include "win32/registry.h"

namespace {

using ::testing::ElementsAre;

// Used under both the machine and the user hive, so that a test can show which of the two wins.
constexpr const char16_t* kInstallKey = u"Software\\Orvane\\Install\\YRA Client";
constexpr const char16_t* kUninstallKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvaneWendlowPackWeb";

class OhaInstallationTest : public UtilityTest {
 protected:
  // Takes a Windows path and maps it to the host file behind it. The folders are created first
  // because an ofstream does not create them, and binary mode stores line ends exactly as given.
  static void Write(const std::u16string& path, const std::string& text) {
    const std::string host = win32::HostPath(path.c_str());
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << text;
  }
  // Makes this a 64-bit package, read in the native view.
  static void Use64BitPackage() {
    SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Install", u"OhaPackageType", u"x64");
  }

  // Built anew for each test, as gtest makes one fixture object per test. Within a test the same
  // helper answers before and after registry changes.
  OHAHelper helper;
};

TEST_F(OhaInstallationTest, ThePackageTypeChoosesTheRegistryView) {
  // 0x20019 is KEY_READ, and 0x20219 is the same with KEY_WOW64_32KEY (0x200) added. The types x64
  // and ARM64 clear that bit, so 0x20219 becomes 0x20019. x86 keeps it, and so does X64, because
  // the type is compared with case.
  const struct {
    const char16_t* type;
    DWORD expected;
  } cases[] = {{u"x64", 0x20019}, {u"ARM64", 0x20019}, {u"x86", 0x20219}, {u"X64", 0x20219}};
  // With no package type stored the 32-bit flag stays in the mask, so an unknown package counts as
  // a 32-bit one.
  DWORD mask = 0x20219;
  helper.AdjustRegistryViewForPackage(&mask);
  EXPECT_EQ(mask, 0x20219u);
  for (const auto& each : cases) {
    SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Install", u"OhaPackageType", each.type);
    // The call edits the mask in place. Without this reset, a case that keeps the flag would start
    // from the mask an earlier case had already cleared.
    mask = 0x20219;
    helper.AdjustRegistryViewForPackage(&mask);
    EXPECT_EQ(mask, each.expected);
  }
}

TEST_F(OhaInstallationTest, InstallStringsPreferTheMachine) {
  Use64BitPackage();
  // Nothing is stored yet: a missing folder is told by an empty text.
  EXPECT_EQ(helper.GetInstallFolder(), u"");
  SetString(HKEY_CURRENT_USER, kInstallKey, u"InstallFolder", u"C:\\User\\");
  EXPECT_EQ(helper.GetInstallFolder(), u"C:\\User\\");
  // The user's value is still there, so this shows that the machine's value takes precedence, not
  // merely that it is found.
  SetString(HKEY_LOCAL_MACHINE, kInstallKey, u"InstallFolder", u"C:\\Machine\\");
  EXPECT_EQ(helper.GetInstallFolder(), u"C:\\Machine\\");
  // The path is held in a value named X64, beneath a key named after the binary itself.
  SetString(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Pelorin\\Modules\\CrashReporting\\Sentry.dll", u"X64", u"s.dll");
  EXPECT_EQ(helper.GetCrashReporterPath(), u"s.dll");
  SetString(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Pelorin\\Modules\\CrashReporting\\crashpad_handler.exe", u"X64",
            u"h.exe");
  EXPECT_EQ(helper.GetCrashHandlerPath(), u"h.exe");
  EXPECT_EQ(helper.GetFennoryInstallPath(), u"");
  // Only the user hive holds this path, which is enough for it to be found.
  SetString(HKEY_CURRENT_USER, u"Software\\Orvane\\OrvaneFennory", u"OrvaneFennoryInstallPath", u"C:\\Fennory\\");
  EXPECT_EQ(helper.GetFennoryInstallPath(), u"C:\\Fennory\\");
  EXPECT_EQ(helper.GetPlatformName(), "x64");
}

TEST_F(OhaInstallationTest, A32BitPackageReadsThe32BitView) {
  // The two writes go to different places: without a flag to the native view, with KEY_WOW64_32KEY
  // to the separate 32-bit copy of the same key. Neither overwrites the other.
  SetString(HKEY_LOCAL_MACHINE, kInstallKey, u"InstallFolder", u"C:\\Native\\");
  SetString(HKEY_LOCAL_MACHINE, kInstallKey, u"InstallFolder", u"C:\\Wow\\", KEY_WOW64_32KEY);
  EXPECT_EQ(helper.GetInstallFolder(), u"C:\\Wow\\");
  // The same helper now answers from the other view, so the package type must not be remembered
  // from the first call.
  Use64BitPackage();
  EXPECT_EQ(helper.GetInstallFolder(), u"C:\\Native\\");
}

TEST_F(OhaInstallationTest, VersionLimitsComeFromTheFirstHiveThatHasAllThree) {
  // The machine hive lacks MaxSupportedOHAVersion, so its 1 and 2 are dropped and the user's 10,
  // 20 and 30 are returned. Limits from two hives are not mixed, which would have given 1, 2 and
  // 30.
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane", u"OFBVersion", u"1");
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane", u"MinSupportedOHAVersion", u"2");
  SetString(HKEY_CURRENT_USER, u"SOFTWARE\\Orvane", u"OFBVersion", u"10");
  SetString(HKEY_CURRENT_USER, u"SOFTWARE\\Orvane", u"MinSupportedOHAVersion", u"20");
  SetString(HKEY_CURRENT_USER, u"SOFTWARE\\Orvane", u"MaxSupportedOHAVersion", u"30");
  const FennoryVersionLimits limits = helper.GetFennoryVersionLimits();
  EXPECT_EQ(limits.ofbVersion, u"10");
  EXPECT_EQ(limits.minSupportedOhaVersion, u"20");
  EXPECT_EQ(limits.maxSupportedOhaVersion, u"30");
}

TEST_F(OhaInstallationTest, PackageTypeAndProductsAndArchitecture) {
  SetString(HKEY_CURRENT_USER, u"SOFTWARE\\Orvane\\Install", u"OhaPackageType", u"user-type");
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Install", u"OhaPackageType", u"machine-type");
  EXPECT_EQ(helper.GetPackageType(), "user-type");
  EXPECT_FALSE(helper.IsAdminInstall());
  // This one flag, kept in the 32-bit view, moves GetPackageType from the user's value to the
  // machine's. Both values were stored beforehand, so only the flag can explain the change.
  SetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Install\\YRA Client", u"is_admin", 1, KEY_WOW64_32KEY);
  EXPECT_TRUE(helper.IsAdminInstall());
  EXPECT_EQ(helper.GetPackageType(), "machine-type");

  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane", u"IsOHAInstalled", u"TRUE");
  // The word yes does not count as installed, so the result holds the client alone.
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane", u"IsOFBInstalled", u"yes");
  EXPECT_EQ(helper.GetInstalledProducts(), kClientInstalled);

  constexpr const char16_t* kEnvironment = u"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
  // The stored name is upper case and comes back in lower case.
  SetString(HKEY_LOCAL_MACHINE, kEnvironment, u"PROCESSOR_ARCHITECTURE", u"AMD64");
  EXPECT_EQ(helper.GetProcessorArchitecture(), "amd64");
  // A text of 64 characters is more than the helper accepts. It answers with an empty text and not
  // with a shortened name.
  SetString(HKEY_LOCAL_MACHINE, kEnvironment, u"PROCESSOR_ARCHITECTURE", std::u16string(64, u'A'));
  EXPECT_EQ(helper.GetProcessorArchitecture(), "");
}

TEST_F(OhaInstallationTest, AnyViewReadMarksA32BitFind) {
  char16_t data[64] = {};
  // The size is in bytes, 128 for these 64 characters. The call may change it, so it is set again
  // before the second read.
  DWORD size = sizeof data;
  EXPECT_NE(helper.RegGetValueAnyView(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Only32", u"V", RRF_RT_REG_SZ, nullptr,
                                      data, &size),
            ERROR_SUCCESS);
  EXPECT_FALSE(helper.FoundIn32BitView());
  // The value now exists in the 32-bit view alone. The native read still fails, the fallback
  // succeeds, and FoundIn32BitView turns from false to true.
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Only32", u"V", u"x", KEY_WOW64_32KEY);
  size = sizeof data;
  EXPECT_EQ(helper.RegGetValueAnyView(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Only32", u"V", RRF_RT_REG_SZ, nullptr,
                                      data, &size),
            ERROR_SUCCESS);
  EXPECT_TRUE(helper.FoundIn32BitView());
}

TEST_F(OhaInstallationTest, ProgramFilesFolderIsResolvedOrLeftEmpty) {
  // The function is given no buffer size, so the caller has to provide enough room; MAX_PATH is
  // what SHGetFolderPathW requires.
  std::array<char16_t, MAX_PATH> folder{};
  EXPECT_EQ(OHAHelper::GetProgramFilesOrvaneFolder(folder.data()), 0);
  EXPECT_EQ(std::u16string(folder.data()), u"C:\\Program Files\\Orvane");
  // The buffer still holds the path from the first call. The empty text below therefore proves
  // that a failure clears it.
  win32::testing::FailEveryCall("SHGetFolderPathW", ERROR_PATH_NOT_FOUND);
  EXPECT_NE(OHAHelper::GetProgramFilesOrvaneFolder(folder.data()), 0);
  EXPECT_EQ(std::u16string(folder.data()), u"");
}

TEST_F(OhaInstallationTest, UninstallFolderNameIsTheUninstallersFolder) {
  // The mark # shows that a failed lookup leaves the caller's buffer untouched.
  char16_t name[64] = {u'#', u'\0'};
  EXPECT_FALSE(helper.GetUninstallFolderName(false, name, 64));
  EXPECT_EQ(std::u16string(name), u"#");
  // The command is quoted, has a space in its folder and carries an argument. The name wanted is
  // the folder that directly holds the executable, here Client app.
  SetString(HKEY_LOCAL_MACHINE, kUninstallKey, u"UninstallString", u"\"C:\\Apps\\Client app\\Uninst.exe\" /uninstall",
            KEY_WOW64_32KEY);
  // A null buffer is allowed and turns the call into a question of whether the folder name can be
  // found.
  EXPECT_TRUE(helper.GetUninstallFolderName(false, nullptr, 64));
  EXPECT_TRUE(helper.FoundIn32BitView());
  EXPECT_TRUE(helper.GetUninstallFolderName(false, name, 64));
  EXPECT_EQ(std::u16string(name), u"Client app");
  EXPECT_FALSE(helper.GetUninstallFolderName(true, name, 64));
}

TEST_F(OhaInstallationTest, DisplayVersionAndInstallType) {
  Use64BitPackage();
  // The machine's version exists but is empty. It counts as absent, so the user's 24.1.0 is used.
  SetString(HKEY_LOCAL_MACHINE, kUninstallKey, u"DisplayVersion", u"");
  SetString(HKEY_CURRENT_USER, kUninstallKey, u"DisplayVersion", u"24.1.0");
  EXPECT_EQ(helper.GetUninstallDisplayVersion(), u"24.1.0");
  EXPECT_FALSE(helper.IsStoreInstallType());
  // The machine says msi and the user says StoreWin32. A store type in the user hive is enough,
  // even against a different machine value.
  SetString(HKEY_LOCAL_MACHINE, kUninstallKey, u"InstallType", u"msi");
  SetString(HKEY_CURRENT_USER, kUninstallKey, u"InstallType", u"StoreWin32");
  EXPECT_TRUE(helper.IsStoreInstallType());
  EXPECT_FALSE(helper.HasApplicationType());
  std::array<char16_t, 32> version{};
  helper.GetClientVersion(version.data(), static_cast<int32_t>(version.size()));
  EXPECT_EQ(std::u16string(version.data()), u"24.1.0");
  // The size counts the terminator, so 3 leaves room for two characters and 24.1.0 is cut to 24.
  helper.GetClientVersion(version.data(), 3);
  EXPECT_EQ(std::u16string(version.data()), u"24");
  // Once this value exists, GetClientVersion no longer uses DisplayVersion, although 24.1.0 is
  // still stored.
  SetString(HKEY_CURRENT_USER, kUninstallKey, u"ApplicationType", u"store");
  EXPECT_TRUE(helper.HasApplicationType());
  // A packaged client reads its version from the manifest, which this executable does not have.
  helper.GetClientVersion(version.data(), static_cast<int32_t>(version.size()));
  EXPECT_EQ(std::u16string(version.data()), u"");
  EXPECT_EQ(helper.GetStorePackageVersion(), u"");
}

// A packaged client runs from its package's VFS folder; its version is the Version of the manifest's Identity beside
// the last VFS folder of the executable's path. The executable is shown there in a process of its own.
TEST_F(OhaInstallationTest, APackagedClientReadsItsVersionFromTheManifestBesideItsLastVfsFolder) {
  // Runs in the child process. The mapped path has two VFS folders: beside the last lies
  // C:\Apps\VFS\Client, beside the first C:\Apps, so a search from the wrong end would read
  // another manifest.
  const auto packaged = [this] {
    std::error_code error;
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
    // Exit code 2 marks a failed set-up, apart from code 1 for failed expectations. The parent
    // accepts neither.
    if (error || !win32::MapFolderIntoDrive(executable, u"C:\\Apps\\VFS\\Client\\VFS\\ProgramFilesX64\\utility_tests"))
      std::exit(2);
    const std::u16string manifest = u"C:\\Apps\\VFS\\Client\\AppxManifest.xml";
    EXPECT_EQ(helper.GetStorePackageVersion(), u"") << "no manifest";
    const std::string valid = "<Package>\n  <Identity Name=\"Orvane.Client\" Version=\"24.3.1.0\"/>\n</Package>";
    // A version counts only as an attribute of Identity: the same attribute on Properties gives an
    // empty text, as do an Identity without one and a manifest that breaks off in the middle.
    const struct {
      std::string text;
      std::u16string version;
    } cases[] = {
        {valid, u"24.3.1.0"},
        {"<Package><Properties/><Identity Version=\"1.2\"/></Package>", u"1.2"},
        {"<Package><Properties Version=\"1.2\"/></Package>", u""},
        {"<Package><Identity Name=\"Orvane.Client\"/></Package>", u""},
        {"<Package><Identity Version=", u""},
    };
    for (const auto& c : cases) {
      Write(manifest, c.text);
      EXPECT_EQ(helper.GetStorePackageVersion(), c.version) << c.text;
    }
    // The right manifest has to go before the other is written, otherwise it would still answer
    // and hide a search that also looked beside the first VFS folder.
    std::filesystem::remove(win32::HostPath(manifest.c_str()));
    Write(u"C:\\Apps\\AppxManifest.xml", valid);
    EXPECT_EQ(helper.GetStorePackageVersion(), u"") << "only the manifest beside the last VFS folder counts";
    // The process ends here, before the fixture could remove its machine.
    const bool failed = ::testing::Test::HasFailure();
    std::filesystem::remove_all(win32::MachineFolder(), error);
    // Expectations that fail in the child reach the parent only through this exit code.
    std::exit(failed ? 1 : 0);
  };
  // In this style gtest starts the test binary again for the child, which runs this test from its
  // beginning up to the statement below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(packaged(), ::testing::ExitedWithCode(0), "");
}

TEST_F(OhaInstallationTest, LaunchAttemptsAreRecordedPerVersion) {
  Use64BitPackage();
  SetString(HKEY_CURRENT_USER, kUninstallKey, u"DisplayVersion", u"24.1.0");
  helper.RecordSessionLaunchAttempt();
  SetString(HKEY_CURRENT_USER, kUninstallKey, u"DisplayVersion", u"24.2.0");
  helper.RecordSessionLaunchAttempt();
  // The first version's record must survive the second attempt, as each version has a key of its
  // own.
  for (const char16_t* version : {u"24.1.0", u"24.2.0"}) {
    DWORD time = 0;
    DWORD size = 4;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER,
                           (u"SOFTWARE\\Orvane\\YRA Client\\AutoUpdate\\version\\" + std::u16string(version)).c_str(),
                           u"LastSessionLaunchAttemptedTime", RRF_RT_REG_DWORD, nullptr, &time, &size),
              ERROR_SUCCESS);
    // The recorded time differs from run to run, so it is compared with a lower bound.
    EXPECT_GT(time, 1700000000u);
  }
  // A version text that would leave the key is not a version.
  SetString(HKEY_CURRENT_USER, kUninstallKey, u"DisplayVersion", u"..\\..\\Evil");
  helper.RecordSessionLaunchAttempt();
  // Two steps up from AutoUpdate\version lead to YRA Client, so this is the key that would appear
  // if the text were used as a path.
  EXPECT_FALSE(win32::RegistryKey::Open(HKEY_CURRENT_USER, u"SOFTWARE\\Orvane\\YRA Client\\Evil"));
}

TEST_F(OhaInstallationTest, BuildInformationTellsDevelopmentBuilds) {
  Use64BitPackage();
  // Without an install folder there is no file to read. The text is empty and the build does not
  // count as a development one.
  EXPECT_EQ(helper.ReadBuildInformation(), "");
  EXPECT_FALSE(helper.IsDevelopmentBuild());
  SetString(HKEY_LOCAL_MACHINE, kInstallKey, u"InstallFolder", u"C:\\Client\\");
  // The label before the branch name is optional, as bugfix/x and master show. Case matters:
  // feature/abc is a development branch and Feature/abc is not.
  const struct {
    const char* text;
    bool development;
  } cases[] = {{"branch: release/2401\r\n", false},
               {"branch: feature/abc\r\n", true},
               {"bugfix/x", true},
               {"master", true},
               {"Feature/abc", false}};
  for (const auto& each : cases) {
    Write(u"C:\\Client\\Pelorin\\BuildInfo.txt", each.text);
    EXPECT_EQ(helper.IsDevelopmentBuild(), each.development) << each.text;
  }
  Write(u"C:\\Client\\Pelorin\\BuildInfo.txt", "a\r\nb");
  // The carriage return is dropped and a null is kept at the end, which makes four characters. The
  // length is passed explicitly because a plain literal would end at that null.
  EXPECT_EQ(helper.ReadBuildInformation(), std::string("a\nb\0", 4));
  EXPECT_EQ(helper.GetModuleBaseName(), "utility_tests");
}

TEST_F(OhaInstallationTest, PublishedApplicationSessions) {
  Use64BitPackage();
  // The value 99 shows that the session number is written even when the answer is false.
  DWORD session = 99;
  EXPECT_FALSE(helper.IsPublishedAppSession(&session));
  DWORD own = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &own);
  EXPECT_EQ(session, own);
  // The key contains the session number as text: session 1 takes one character at position 1,
  // which is "1". This works for a single digit only, hence the check below before anything is
  // stored.
  const std::u16string key =
      u"Software\\Orvane\\Yra\\Session\\" + std::u16string(u"0123456789").substr(own % 10, 1) + u"\\Connection";
  ASSERT_LT(own, 10u);
  // An initial program alone does not make a published session; the published name has to be there
  // too.
  SetString(HKEY_LOCAL_MACHINE, key, u"InitialProgram", u"notepad");
  EXPECT_FALSE(helper.HasInitialProgram());
  SetString(HKEY_LOCAL_MACHINE, key, u"PublishedName", u"App");
  EXPECT_TRUE(helper.IsPublishedAppSession(&session));
  EXPECT_TRUE(helper.HasInitialProgram());
  EXPECT_TRUE(helper.ShouldNotRunInPublishedAppSession());
  // This setting lifts the ban while the session itself is still a published one.
  SetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\YRA Client", u"RunOHAInPublishedAppSession", 1);
  EXPECT_FALSE(helper.ShouldNotRunInPublishedAppSession());
}

TEST_F(OhaInstallationTest, TheWindowsVersionTextJoinsItsFacts) {
  win32::testing::WindowsVersion version;
  // Build 22631 and revision 2861 are joined by a dot, after the display version.
  version.build = 22631;
  version.updateBuildRevision = 2861;
  version.displayVersion = u"23H2";
  win32::testing::SetWindowsVersion(version);
  EXPECT_EQ(helper.GetWindowsVersionText(), u"Windows/10.0 (23H2 Build 22631.2861)");
}

TEST_F(OhaInstallationTest, UninstallKeysFollowTheMode) {
  EXPECT_EQ(std::u16string(helper.GetUninstallKeyPath()), kUninstallKey);
  // The mode is kept in the helper, so the same object answers with a different key from here on.
  helper.SetFennoryMode();
  EXPECT_EQ(std::u16string(helper.GetUninstallKeyPath()),
            u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvaneFennoryV2");
}

TEST_F(OhaInstallationTest, MissingPartsCannotMakeAHelper) {
  const OrvaneUtility::EnvChecker checker;
  const OrvaneUtility::FileUtil files;
  // The two constructions differ only in the last argument, so the null registry is what makes the
  // first one throw.
  EXPECT_THROW(OHAHelper(std::make_shared<OrvaneUtility::RegUtil>(), &checker, &files, nullptr), std::exception);
  EXPECT_NO_THROW(
      OHAHelper(std::make_shared<OrvaneUtility::RegUtil>(), &checker, &files, std::make_shared<Registry>()));
}

}  // namespace
