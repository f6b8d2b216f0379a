#include <gmock/gmock.h>

#include <array>
#include <memory>
#include <string>

#include "utility/device_id_generator.h"
#include "utility/device_utility_functions.h"
#include "utility_test_machine.h"
#include "win32/net_join.h"
#include "win32/registry.h"

namespace {

using OrvaneUtility::DeviceUtilityFunctions;

// A device configuration that answers one fixed version, as a test of the naming rules needs.
class FixedConfiguration final : public IOvnDeviceConfiguration {
 public:
  FixedConfiguration(DWORD major, DWORD minor, DWORD build, BYTE productType, WORD servicePack, bool workstation)
      : major_(major),
        minor_(minor),
        build_(build),
        productType_(productType),
        servicePack_(servicePack),
        workstationAnswers_(workstation) {}
  BOOL GetVersionExW(LPOSVERSIONINFOW info) override {
    auto* extended = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    extended->dwMajorVersion = major_;
    extended->dwMinorVersion = minor_;
    extended->dwBuildNumber = build_;
    extended->wProductType = productType_;
    extended->wServicePackMajor = servicePack_;
    return TRUE;
  }
  DWORD NetWkstaGetInfo(LPWSTR, DWORD, LPBYTE* buffer) override {
    if (!workstationAnswers_) return ERROR_ACCESS_DENIED;
    auto* info = new WKSTA_INFO_100{};
    info->wki100_ver_major = major_;
    info->wki100_ver_minor = minor_;
    *buffer = reinterpret_cast<LPBYTE>(info);
    return NERR_Success;
  }
  DWORD NetApiBufferFree(LPVOID buffer) override {
    delete static_cast<WKSTA_INFO_100*>(buffer);
    return NERR_Success;
  }
  ULONGLONG VerSetConditionMask(ULONGLONG mask, DWORD, BYTE) override { return mask; }
  BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD, DWORDLONG) override {
    return info->dwMinorVersion == 3 && eightPointOne_;
  }
  bool eightPointOne_ = false;

 private:
  DWORD major_, minor_, build_;
  BYTE productType_;
  WORD servicePack_;
  bool workstationAnswers_;
};

class DeviceInformationTest : public UtilityTest {
 protected:
  static std::u16string OsName(std::unique_ptr<FixedConfiguration> configuration) {
    const OrvaneUtility::RegUtil regUtil;
    DeviceUtilityFunctions device(&regUtil, nullptr, std::move(configuration));
    std::array<char16_t, 128> name{};
    device.GetOsName(name.data(), static_cast<int32_t>(name.size()));
    return name.data();
  }
  static void Remove(const std::u16string& key, const std::u16string& name) {
    const auto opened = win32::RegistryKey::Open(HKEY_LOCAL_MACHINE, key, KEY_ALL_ACCESS);
    if (opened) RegDeleteValueW(opened.get(), name.c_str());
  }
  template <typename Member>
  static std::u16string Fill(Member member) {
    DeviceUtilityFunctions device;
    std::array<char16_t, 128> text{};
    (device.*member)(text.data(), static_cast<int32_t>(text.size()));
    return text.data();
  }
};

TEST_F(DeviceInformationTest, OsNamesFollowVersionTypeAndBuild) {
  constexpr BYTE kWorkstation = 1;
  constexpr BYTE kServer = 3;
  const struct {
    DWORD major, minor, build;
    BYTE type;
    const char16_t* name;
  } cases[] = {
      {10, 0, 20348, kServer, u"Windows Server 2022"},
      {10, 0, 26100, kServer, u"Windows Server 2025"},
      {10, 0, 17763, kServer, u"Windows 10 Server"},
      {10, 0, 26100, kWorkstation, u"Windows 11 24H2"},
      {10, 0, 26200, kWorkstation, u"Windows 11 25H2"},
      {10, 0, 22000, kWorkstation, u"Windows 11"},
      {10, 0, 21999, kWorkstation, u"Windows 10"},
      {6, 1, 7601, kWorkstation, u"Windows 7"},
      {6, 0, 6002, kServer, u"Windows Server 2008"},
      {5, 1, 2600, kWorkstation, u"Windows XP"},
      {4, 0, 1381, kWorkstation, u"unknown"},
      {6, 4, 9000, kWorkstation, u""},
      {11, 0, 30000, kWorkstation, u""},
  };
  for (const auto& each : cases)
    EXPECT_EQ(OsName(std::make_unique<FixedConfiguration>(each.major, each.minor, each.build, each.type, 0, true)),
              each.name)
        << each.major << "." << each.minor << "." << each.build;
  EXPECT_EQ(OsName(std::make_unique<FixedConfiguration>(6, 4, 1, kWorkstation, 2, true)), u" Service Pack 2");
  EXPECT_EQ(OsName(std::make_unique<FixedConfiguration>(6, 1, 7601, kWorkstation, 1, true)),
            u"Windows 7 Service Pack 1");
  auto eight = std::make_unique<FixedConfiguration>(6, 2, 9200, kWorkstation, 0, false);
  eight->eightPointOne_ = true;
  EXPECT_EQ(OsName(std::move(eight)), u"Windows 8.1");
}

TEST_F(DeviceInformationTest, ProductNamesFallBackToTheBiosKey) {
  SetString(HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System\\BIOS", u"SystemProductName", u"Board X");
  SetString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\SystemInformation", u"SystemProductName",
            u"NotSet");
  EXPECT_EQ(Fill(&DeviceUtilityFunctions::GetSystemProductName), u"Board X");
  Remove(u"HARDWARE\\DESCRIPTION\\System\\BIOS", u"SystemProductName");
  EXPECT_EQ(Fill(&DeviceUtilityFunctions::GetSystemProductName), u"NotSet");
  SetString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\SystemInformation", u"SystemManufacturer",
            u"Maker");
  EXPECT_EQ(Fill(&DeviceUtilityFunctions::GetSystemManufacturer), u"Maker");
}

TEST_F(DeviceInformationTest, HardwareIdsLoseTheirBracesAndEmptyOnesDoNotThrow) {
  EXPECT_EQ(Fill(&DeviceUtilityFunctions::GetComputerHardwareId), u"NotSet");
  SetString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\SystemInformation", u"ComputerHardwareId",
            u"{1234-5678}");
  EXPECT_EQ(Fill(&DeviceUtilityFunctions::GetComputerHardwareId), u"1234-5678");
  SetString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\SystemInformation", u"ComputerHardwareId", u"");
  EXPECT_EQ(Fill(&DeviceUtilityFunctions::GetComputerHardwareId), u"");
}

// Product, release (the current version below version 10), build and revision (none below version 9, "0" when the
// registry has none).
TEST_F(DeviceInformationTest, OsVersionTextJoinsTheRegistryFacts) {
  constexpr const char16_t* kKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  const struct {
    DWORD major, minor, build;
    const char16_t* product;
    bool revision;
    const char16_t* expected;
  } cases[] = {
      {10, 0, 22631, u"Windows 11 Pro", true, u"(Windows 11 Pro).(2009).(22631).(2605)"},
      {10, 0, 19045, u"Windows 10 Pro", false, u"(Windows 10 Pro).(2009).(19045).(0)"},
      {6, 1, 7601, u"Windows 7 Professional", true, u"(Windows 7 Professional).(6.1).(7601).()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build);
    win32::testing::WindowsVersion version;
    version.major = c.major;
    version.minor = c.minor;
    version.build = c.build;
    version.productName = c.product;
    win32::testing::SetWindowsVersion(version);
    SetString(HKEY_LOCAL_MACHINE, kKey, u"ReleaseId", u"2009");
    SetString(HKEY_LOCAL_MACHINE, kKey, u"CurrentVersion", c.major < 10 ? u"6.1" : u"6.3");
    if (!c.revision) Remove(kKey, u"UBR");
    EXPECT_EQ(Fill(&DeviceUtilityFunctions::GetOsVersionText), c.expected);
  }
}

TEST_F(DeviceInformationTest, CountryAndLanguageComeFromTheUsersLocale) {
  win32::testing::SetUserLocale(u"CH", u"de-CH");
  EXPECT_EQ(Fill(&DeviceUtilityFunctions::GetUserCountryCode), u"CH");
  EXPECT_EQ(Fill(&DeviceUtilityFunctions::GetUserInterfaceLanguage), u"de-CH");
  win32::testing::SetUserLocale(u"", u"xx-YY");
  EXPECT_EQ(Fill(&DeviceUtilityFunctions::GetUserCountryCode), u"");
  EXPECT_THAT(Lines(), ::testing::Contains(::testing::StartsWith("Failed to get country code: ")));
  EXPECT_EQ(Fill(&DeviceUtilityFunctions::GetUserInterfaceLanguage), u"xx-YY");
}

TEST_F(DeviceInformationTest, WorkstationVersionAndRegistryStrings) {
  DeviceUtilityFunctions device;
  DWORD major = 0, minor = 7;
  EXPECT_TRUE(device.GetWorkstationVersion(major, minor));
  EXPECT_EQ(major, 10u);
  EXPECT_EQ(minor, 0u);
  win32::testing::FailCall("NetWkstaGetInfo", 1, ERROR_ACCESS_DENIED);
  major = 3;
  EXPECT_FALSE(device.GetWorkstationVersion(major, minor));
  EXPECT_EQ(major, 3u);
  std::u16string text;
  Remove(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", u"ReleaseId");
  device.GetReleaseId(text);
  EXPECT_EQ(text, u"NotSet");
  device.GetUpdateBuildRevision(text);
  EXPECT_EQ(text, u"2605");
}

TEST_F(DeviceInformationTest, TheStoredClientIdIsThatOfTheClientInformationFile) {
  DeviceUtilityFunctions device;
  EXPECT_EQ(device.ReadStoredClientId(), u"") << "no file yet";
  ASSERT_TRUE(device.CreateNewClientIdIfNeeded(false));
  const std::string id = OrvaneUtility::DeviceIdGenerator::createClientID();
  EXPECT_EQ(device.ReadStoredClientId(), std::u16string(id.begin(), id.end()));
  std::u16string version;
  device.GetCurrentVersion(version);
  EXPECT_FALSE(version.empty());
  Remove(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", u"CurrentVersion");
  device.GetCurrentVersion(version);
  EXPECT_EQ(version, u"NotSet");
}

TEST_F(DeviceInformationTest, BuffersAreLeftAloneWhenBadAndCutWhenShort) {
  SetString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\SystemInformation", u"SystemProductName",
            u"NoName");
  DeviceUtilityFunctions device;
  std::array<char16_t, 3> small = {u'a', u'b', u'\0'};
  device.GetSystemProductName(small.data(), 0);
  device.GetOsName(nullptr, 10);
  EXPECT_EQ(std::u16string(small.data()), u"ab");
  device.GetSystemProductName(small.data(), static_cast<int32_t>(small.size()));
  EXPECT_EQ(std::u16string(small.data()), u"No");
}

TEST_F(DeviceInformationTest, JsonTextIsTokenizedUnlessEmpty) {
  DeviceUtilityFunctions device;
  EXPECT_FALSE(device.TokenizeJsonText(""));
  EXPECT_TRUE(device.TokenizeJsonText("{\"a\":\"b\",,}"));
}

TEST_F(DeviceInformationTest, MissingPartsCannotMakeADeviceObject) {
  const OrvaneUtility::RegUtil regUtil;
  EXPECT_THROW(DeviceUtilityFunctions(nullptr, nullptr, std::make_unique<OvnDeviceConfiguration>()), std::exception);
  EXPECT_THROW(DeviceUtilityFunctions(&regUtil, nullptr, nullptr), std::exception);
}

}  // namespace
