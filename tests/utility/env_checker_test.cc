#include <unistd.h>

#include <array>
#include <string>

#include "fake_shell.h"
#include "utility/env_checker.h"
#include "utility/shell_token.h"
#include "utility_test_machine.h"
#include "win32/registry.h"

namespace {

using OrvaneUtility::EnvChecker;

class EnvCheckerTest : public UtilityTest {
 protected:
  static std::u16string UserOf(HANDLE token) {
    BYTE buffer[256] = {};
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) return {};
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    std::u16string sid = text ? text : u"";
    LocalFree(text);
    return sid;
  }

  EnvChecker checker;
};

TEST_F(EnvCheckerTest, VersionsCompareByNumbersUntilOneRunsOut) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    int expected;
  } cases[] = {{u"1.10", u"1.9", 1}, {u"2", u"10", -1}, {u"1.2", u"1.2.9", 0}, {u"1.0.0.1", u"1.0.0.2", -1},
               {u"", u"", 0},        {u"", u"0", 0},    {u"3..1", u"3.1", 0},  {u"4.8.09032", u"4.8.9032", 0}};
  for (const auto& each : cases) EXPECT_EQ(checker.CompareVersions(each.a, each.b), each.expected);
}

TEST_F(EnvCheckerTest, TheProcessIdentityComesFromItsToken) {
  win32::testing::ProcessIdentity identity;
  identity.elevated = true;
  win32::testing::SetProcessIdentity(getpid(), identity);
  EXPECT_TRUE(checker.IsProcessElevated());
  EXPECT_FALSE(checker.IsProcessLocalSystem());
  identity.localSystem = true;
  win32::testing::SetProcessIdentity(getpid(), identity);
  EXPECT_TRUE(checker.IsProcessLocalSystem());
  EXPECT_TRUE(checker.IsVistaOrLater());
}

TEST_F(EnvCheckerTest, AdministratorsAreThoseWhoseTokenHoldsTheGroup) {
  win32::testing::ProcessIdentity identity;
  identity.administrator = true;
  win32::testing::SetProcessIdentity(getpid(), identity);
  EXPECT_EQ(checker.IsUserAdmin(), TRUE);
  identity.administrator = false;
  win32::testing::SetProcessIdentity(getpid(), identity);
  EXPECT_EQ(checker.IsUserAdmin(), FALSE);
}

TEST_F(EnvCheckerTest, TheShellTokenIsTheFirstNotElevatedElseTheLastElevated) {
  EXPECT_EQ(checker.GetExplorerToken(), nullptr);
  const FakeShell elevated(OtherUser(u"admin", u"S-1-5-21-1-1-1-1001", true));
  {
    const win32::UniqueHandle token(checker.GetExplorerToken());
    EXPECT_EQ(UserOf(token.get()), u"S-1-5-21-1-1-1-1001");
  }
  const FakeShell plain(OtherUser(u"bob", u"S-1-5-21-1-1-1-1002"));
  const FakeShell second(OtherUser(u"carol", u"S-1-5-21-1-1-1-1003"));
  const win32::UniqueHandle token(checker.GetExplorerToken());
  // Process ids grow, so the snapshot lists the elevated shell first.
  EXPECT_EQ(UserOf(token.get()), u"S-1-5-21-1-1-1-1002");
}

TEST_F(EnvCheckerTest, TheSessionShellIsTheFirstInTheCallersSession) {
  EXPECT_EQ(checker.GetExplorerTokenForSession(OrvaneUtility::kAnySession), nullptr);
  const FakeShell first(OtherUser(u"bob", u"S-1-5-21-1-1-1-1002", true));
  const FakeShell second(OtherUser(u"carol", u"S-1-5-21-1-1-1-1003"));
  const win32::UniqueHandle token(checker.GetExplorerTokenForSession(OrvaneUtility::kAnySession));
  EXPECT_EQ(UserOf(token.get()), u"S-1-5-21-1-1-1-1002");
  EXPECT_EQ(checker.GetExplorerTokenForSession(12345), nullptr);
}

TEST_F(EnvCheckerTest, TheMachineIsA64BitOneAndTheWow64AnswerStays) {
  OvnSecurityTokenApiWrapper wrapper;
  EXPECT_TRUE(checker.Is64BitOs(&wrapper));
  EXPECT_FALSE(checker.IsArm64Os(&wrapper));
  DWORD error = 99;
  EXPECT_EQ(checker.IsWow64(&error), FALSE);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(checker.IsWow64(&error), FALSE);
  // Without a redirection switched off, reverting does nothing.
  checker.RevertWow64FsRedirection();
}

TEST_F(EnvCheckerTest, VcRuntimeVersionsLoseTheirLeadingV) {
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64", u"version",
            u"v14.38.33130.00");
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x86", u"version", u"14.36.1",
            KEY_WOW64_32KEY);
  std::array<char16_t, OrvaneUtility::kVcRuntimeVersionLength> x86{u'?'}, x64{u'?'}, arm64{u'?'};
  checker.GetVcRuntimeVersions(0, x86.data(), x64.data(), arm64.data());
  EXPECT_EQ(std::u16string(x64.data()), u"14.38.33130.00");
  EXPECT_EQ(std::u16string(x86.data()), u"14.36.1");
  EXPECT_EQ(std::u16string(arm64.data()), u"");
}

TEST_F(EnvCheckerTest, DotNetVersionIsTheHighestOwnOrProfileVersion) {
  EXPECT_EQ(checker.GetDotNetVersion(), u"0.0.0.0");
  constexpr const char16_t* kSetup = u"Software\\Microsoft\\NET Framework Setup\\NDP\\";
  SetString(HKEY_LOCAL_MACHINE, std::u16string(kSetup) + u"v2.0.50727", u"Version", u"2.0.50727.4927");
  SetString(HKEY_LOCAL_MACHINE, std::u16string(kSetup) + u"v2.0.50727\\Sub", u"Version", u"9.9");
  SetString(HKEY_LOCAL_MACHINE, std::u16string(kSetup) + u"v4\\Full", u"Version", u"4.8.09032");
  EXPECT_EQ(checker.GetDotNetVersion(), u"4.8.09032");
}

TEST_F(EnvCheckerTest, TheDotNetHostVersionIsReadOrEmpty) {
  EXPECT_EQ(checker.ReadVersionValue(), u"");
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\dotnet\\Setup\\InstalledVersions\\x86\\sharedhost", u"Version", u"8.0.1");
  EXPECT_EQ(checker.ReadVersionValue(), u"8.0.1");
}

TEST_F(EnvCheckerTest, HivesNeedAPrivilegeThatNoProcessHolds) {
  EXPECT_NE(checker.LoadHive(u"Other", u"C:\\hive.dat"), 0u);
  EXPECT_NE(checker.UnloadHive(u"Other"), 0u);
}

TEST_F(EnvCheckerTest, MissingPartsCannotMakeAChecker) {
  const OrvaneUtility::RegUtil regUtil;
  EXPECT_THROW(EnvChecker(nullptr, &regUtil), std::exception);
  EXPECT_THROW(EnvChecker(std::make_shared<OvnSecurityTokenApiWrapper>(), nullptr), std::exception);
}

}  // namespace
