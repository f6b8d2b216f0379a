#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fake_shell.h"
#include "utility/oha_helper.h"
#include "utility_test_machine.h"
#include "win32/files.h"
#include "win32/loader.h"
#include "win32/net_join.h"
#include "win32/registry.h"

namespace {

constexpr DWORD kNotSet = 0xFFFFFFFF;

class OhaIdentityTest : public UtilityTest {
 protected:
  static void Policies(DWORD machine, DWORD fsoMode, DWORD user, DWORD allStandard) {
    const auto set = [](HKEY root, const char16_t* key, const char16_t* name, DWORD value) {
      if (value != kNotSet) SetDword(root, key, name, value);
    };
    set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Policies\\Orvane", u"AllowHalberdOnMachine", machine);
    set(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Zephdome", u"FSOMode", fsoMode);
    set(HKEY_CURRENT_USER, u"SOFTWARE\\Policies\\Orvane", u"EnableHalberdForUser", user);
    set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Policies\\Orvane", u"EnableHalberdForAllStandardUsers", allStandard);
  }
  static void RunAs(bool administrator, DWORD elevationType = 1) {
    win32::testing::ProcessIdentity identity;
    identity.administrator = administrator;
    identity.elevationType = elevationType;
    win32::testing::SetProcessIdentity(getpid(), identity);
  }
};

TEST_F(OhaIdentityTest, TheMachineAllowanceFallsBackOnlyWhenUnset) {
  Policies(0, 1, kNotSet, kNotSet);
  EXPECT_FALSE(OHAHelper::IsHalberdAllowedOnMachine());
}

TEST_F(OhaIdentityTest, TheFallbackAllowsWhenThePolicyIsUnset) {
  Policies(kNotSet, 1, kNotSet, kNotSet);
  EXPECT_TRUE(OHAHelper::IsHalberdAllowedOnMachine());
}

TEST_F(OhaIdentityTest, TheDesktopLockDecision) {
  const struct {
    DWORD user;
    DWORD allStandard;
    bool administrator;
    bool enabled;
  } cases[] = {
      {1, kNotSet, true, true},  {0, 1, false, false}, {kNotSet, 1, false, true},
      {kNotSet, 1, true, false}, {2, 1, false, true},  {kNotSet, kNotSet, false, false},
  };
  for (const auto& each : cases) {
    win32::testing::ScopedTestMachine machine;
    Policies(1, kNotSet, each.user, each.allStandard);
    RunAs(each.administrator);
    EXPECT_EQ(OHAHelper().IsHalberdEnabled(), each.enabled) << each.user << " " << each.allStandard;
  }
  RunAs(false);
  Policies(kNotSet, kNotSet, 1, kNotSet);
  EXPECT_FALSE(OHAHelper().IsHalberdEnabled());
}

TEST_F(OhaIdentityTest, AFilteredAdministratorIsAnAdministrator) {
  RunAs(false);
  EXPECT_FALSE(OHAHelper::IsUserAdministrator());
  EXPECT_FALSE(OHAHelper::IsAdministratorsMember());
  RunAs(true, 3);
  EXPECT_FALSE(OHAHelper::IsAdministratorsMember());
  EXPECT_TRUE(OHAHelper::IsUserAdministrator());
  RunAs(true, 1);
  EXPECT_TRUE(OHAHelper::IsAdministratorsMember());
}

TEST_F(OhaIdentityTest, TheStateTextTellsEveryValue) {
  RunAs(false);
  char text[256] = {};
  OHAHelper().GetHalberdStateText(text, sizeof text);
  EXPECT_STREQ(text,
               "HalberdAllowed:0;EnabledForUser:-1;EnabledForAllStandardUsers:-1;IsStandardUser:1;HalberdEnabled:0");
  char shortText[20] = {};
  OHAHelper().GetHalberdStateText(shortText, sizeof shortText);
  EXPECT_STREQ(shortText, "HalberdAllowed:0;En");
  char untouched[4] = "abc";
  OHAHelper().GetHalberdStateText(untouched, 0);
  EXPECT_STREQ(untouched, "abc");
}

TEST_F(OhaIdentityTest, SessionAdministratorsFollowTheShellsToken) {
  RunAs(false);
  EXPECT_FALSE(OHAHelper::IsSessionUserAdmin());
  win32::testing::ProcessIdentity limited;
  limited.userName = u"admin";
  limited.userSid = u"S-1-5-21-9-9-9-1001";
  limited.administrator = true;
  limited.elevationType = 3;
  const FakeShell shell(limited);
  EXPECT_TRUE(OHAHelper::IsSessionUserAdmin());
  const win32::UniqueHandle token(OHAHelper::GetSessionExplorerToken());
  EXPECT_TRUE(token);
}

TEST_F(OhaIdentityTest, JoinStatesAndCloudJoins) {
  const struct {
    DWORD status;
    DWORD cloud;
    const char16_t* type;
    bool aad;
  } cases[] = {{NetSetupDomainName, DSREG_DEVICE_JOIN, u"AD", true},
               {NetSetupWorkgroupName, DSREG_DEVICE_JOIN, u"workgroup", true},
               {NetSetupWorkgroupName, DSREG_WORKPLACE_JOIN, u"workgroup", false},
               {NetSetupUnjoined, DSREG_DEVICE_JOIN, u"unjoined", false},
               {NetSetupUnknownStatus, DSREG_UNKNOWN_JOIN, u"none", false}};
  for (const auto& each : cases) {
    win32::testing::SetJoinState(u"CORP", each.status, each.cloud);
    const DomainJoinState state = OHAHelper().GetDomainJoinState();
    EXPECT_EQ(state.type, each.type);
    EXPECT_EQ(state.aadJoined, each.aad);
    EXPECT_EQ(state.name, u"CORP");
  }
  win32::testing::FailEveryCall("NetGetJoinInformation", ERROR_ACCESS_DENIED);
  EXPECT_EQ(OHAHelper().GetDomainJoinState().type, u"none");
}

TEST_F(OhaIdentityTest, GuidsWithOrWithoutBraces) {
  for (const char* guid : {"01234567-89ab-CDEF-0123-456789abcdef", "{01234567-89ab-cdef-0123-456789abcdef}",
                           "{01234567-89ab-cdef-0123-456789abcdef", "01234567-89ab-cdef-0123-456789abcdef}"})
    EXPECT_TRUE(OHAHelper::IsGuid(guid)) << guid;
  for (const char* text : {"", "0123456789abcdef0123456789abcdef", "01234567-89ab-cdef-0123-456789abcdeg"})
    EXPECT_FALSE(OHAHelper::IsGuid(text)) << text;
  EXPECT_TRUE(OHAHelper::IsGuidW(u"01234567-89ab-cdef-0123-456789abcdef"));
  EXPECT_FALSE(OHAHelper::IsGuidW(nullptr));
  EXPECT_EQ(OHAHelper::GetDeviceManagementMetadataNames().size(), 13u);
  EXPECT_EQ(OHAHelper::GetDeviceManagementMetadataNames().front(), u"ClientCapabilities");
}

TEST_F(OhaIdentityTest, ARunningEngineCountsOnlyFromTheInstallFolder) {
  OHAHelper helper;
  EXPECT_FALSE(helper.IsInstalledProcessRunning(nullptr, 4));
  EXPECT_FALSE(helper.IsInstalledProcessRunning(u"x", 0));
  EXPECT_FALSE(helper.IsEngineRunning());
  // This test runs from its own folder: with that folder as the install folder, the test itself is a client program.
  char16_t self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::u16string path(self, length);
  const size_t slash = path.rfind(u'\\');
  const std::u16string folder = path.substr(0, slash + 1);
  const std::u16string name = path.substr(slash + 1);
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Install", u"OhaPackageType", u"x64");
  SetString(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Install\\YRA Client", u"InstallFolder", folder);
  EXPECT_TRUE(helper.IsInstalledProcessRunning(name.c_str(), static_cast<int32_t>(name.size())));
  std::u16string upper = name;
  for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
  EXPECT_TRUE(helper.IsInstalledProcessRunning(upper.c_str(), static_cast<int32_t>(upper.size())));
  EXPECT_FALSE(helper.IsEngineOrBrowserRunning());
  EXPECT_FALSE(helper.IsAnyClientProcessRunning());
  SetString(HKEY_LOCAL_MACHINE, u"Software\\Orvane\\Install\\YRA Client", u"InstallFolder", u"C:\\Elsewhere\\");
  EXPECT_FALSE(helper.IsInstalledProcessRunning(name.c_str(), static_cast<int32_t>(name.size())));
}

}  // namespace
