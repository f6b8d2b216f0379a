/*
 * Checks how OHAHelper reads and changes store data: sites, gateways, hybrid stores and connection
 * leases. The data lies in the current user's hive, in the interactive user's hive below
 * HKEY_USERS, and in files below the local application data folder. The interactive user's part is
 * reached only while a FakeShell stands for that user's shell. Tests read changed values back
 * through the fixture and not through the helper. Several pass names containing ".." to show that
 * a name cannot lead out of its own key or folder.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fake_shell.h"
#include "utility/oha_helper.h"
#include "utility_test_machine.h"
#include "win32/files.h"
#include "win32/known_folders.h"
#include "win32/registry.h"

namespace {

using ::testing::ElementsAre;

constexpr const char16_t* kSites = u"Software\\Orvane\\Brimble\\Sites";
// The tests use it both for the fake shell's user and as the first part of the keys below
// HKEY_USERS. The two must agree, or the helper would look in a different hive.
constexpr const char16_t* kAliceSid = u"S-1-5-21-7-7-7-1001";

class OhaStoreTest : public UtilityTest {
 protected:
  static std::u16string Site(const std::u16string& name) { return std::u16string(kSites) + u"\\" + name; }
  // Returns a marker for a value that cannot be read, so that a missing value differs from an
  // empty one. The buffer holds 8192 characters, enough for the longest list stored here, and its
  // size is passed in bytes.
  static std::u16string ReadString(HKEY root, const std::u16string& key, const std::u16string& name) {
    static char16_t buffer[8192];
    std::fill(std::begin(buffer), std::end(buffer), u'\0');
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
      return u"<missing>";
    return buffer;
  }
  // The path starts zeroed, so a failed call would give an empty text and not stray characters.
  static std::u16string LocalAppData() {
    char16_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path);
    return path;
  }
  static void Write(const std::u16string& path, const std::string& text) {
    const std::string host = win32::HostPath(path.c_str());
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << text;
  }

  OHAHelper helper;
};

TEST_F(OhaStoreTest, ASiteWithOneValueGetsEveryDefault) {
  EXPECT_TRUE(helper.GetStoreSites().empty());
  // One value is enough to make the key a site. What is not stored is filled in: texts with NA,
  // counters with the text 0, the online status with Pending.
  SetString(HKEY_CURRENT_USER, Site(u"one"), u"storeUrl", u"https://store");
  const auto sites = helper.GetStoreSites();
  ASSERT_EQ(sites.size(), 1u);
  const StoreSiteInfo& site = sites[0];
  EXPECT_EQ(site.storeUrl, u"https://store");
  EXPECT_EQ(site.connectionLeaseEnabled, u"NA");
  EXPECT_EQ(site.customerId, u"NA");
  EXPECT_EQ(site.leaseSyncExceptionMessage, u"NA");
  for (const auto& zero : {site.leaseSyncTriggerCount, site.leaseSyncFailuresCount, site.leaseSyncLastSuccessTime,
                           site.leaseSyncExceptionCode, site.lastLoginTime})
    EXPECT_EQ(zero, u"0");
  EXPECT_EQ(site.onlineStatus, u"Pending");
  EXPECT_FALSE(site.isCloudAccount || site.isCustomPortal || site.isEnabledByAdmin || site.isPrimary);
}

TEST_F(OhaStoreTest, FlagsCompareTheirWordWithoutCase) {
  // Sites come back in the order a, b, and the indexes below rely on it.
  SetString(HKEY_CURRENT_USER, Site(u"a"), u"cloudAccount", u"TRUE");
  SetString(HKEY_CURRENT_USER, Site(u"a"), u"type", u"customportal");
  SetString(HKEY_CURRENT_USER, Site(u"b"), u"cloudAccount", u"yes");
  const auto sites = helper.GetStoreSites();
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_TRUE(sites[0].isCloudAccount);
  EXPECT_TRUE(sites[0].isCustomPortal);
  // Only the derived flag ignores case; the type itself is returned as it was stored.
  EXPECT_EQ(sites[0].type, u"customportal");
  EXPECT_FALSE(sites[1].isCloudAccount);
}

TEST_F(OhaStoreTest, TheCurrentAndConfiguredStoresAreFoundByServiceRecord) {
  SetString(HKEY_CURRENT_USER, Site(u"a"), u"storeUrl", u"no id");
  SetString(HKEY_CURRENT_USER, Site(u"b"), u"serviceRecordId", u"SR-2");
  SetString(HKEY_CURRENT_USER, Site(u"b"), u"storeUrl", u"second");
  // With neither an account nor a service record chosen, both calls fall back to the first site.
  EXPECT_EQ(helper.GetCurrentStoreSite().storeUrl, u"no id");
  EXPECT_EQ(helper.GetConfiguredStore().storeUrl, u"no id");
  // The account is the name of the site's key, whereas the configured store below is matched by
  // serviceRecordId.
  SetString(HKEY_CURRENT_USER, u"Software\\Orvane\\Brimble", u"CurrentAccount", u"b");
  EXPECT_EQ(helper.GetCurrentStoreSite().storeUrl, u"second");
  SetString(HKEY_CURRENT_USER, u"Software\\Orvane\\Brimble", u"MIVOConfiguredStoreSRID", u"SR-2");
  EXPECT_EQ(helper.GetConfiguredStore().storeUrl, u"second");
  // A service record that matches no site gives an empty store. The fallback to the first site
  // applies only when none is configured.
  SetString(HKEY_CURRENT_USER, u"Software\\Orvane\\Brimble", u"MIVOConfiguredStoreSRID", u"SR-9");
  EXPECT_EQ(helper.GetConfiguredStore().storeUrl, u"");
  // An account name that climbs out of the sites names no site.
  SetString(HKEY_CURRENT_USER, u"Software\\Orvane\\Brimble", u"CurrentAccount", u"..\\Sites\\b");
  // Followed as a path, the name would reach site b and give second. Getting the first site
  // instead shows that it was refused.
  EXPECT_EQ(helper.GetCurrentStoreSite().storeUrl, u"no id");
}

TEST_F(OhaStoreTest, TheInteractiveUsersSitesNeedTheirShell) {
  // No shell is running yet, so there is no interactive user and the results are empty, not an
  // error.
  EXPECT_TRUE(helper.GetStoreSitesForUser(nullptr).empty());
  EXPECT_EQ(helper.GetConfiguredStoreForUser(nullptr).serviceRecordId, u"");
  const FakeShell shell(OtherUser(u"alice", kAliceSid));
  const std::u16string alice = std::u16string(kAliceSid) + u"\\";
  SetString(HKEY_USERS, alice + Site(u"x"), u"serviceRecordId", u"SR-A");
  SetString(HKEY_USERS, alice + Site(u"x"), u"configUrl", u"https://config");
  // This site is counted, but its storeUrl is not taken over: the read for a user leaves that
  // field empty.
  SetString(HKEY_USERS, alice + Site(u"y"), u"storeUrl", u"ignored");
  const auto sites = helper.GetStoreSitesForUser(nullptr);
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[0].serviceRecordId, u"SR-A");
  EXPECT_EQ(sites[0].configUrl, u"https://config");
  EXPECT_EQ(sites[1].storeUrl, u"");
  // Unlike GetConfiguredStore, the call for a user does not fall back to the first site when no
  // service record is configured.
  EXPECT_EQ(helper.GetConfiguredStoreForUser(nullptr).serviceRecordId, u"");
  SetString(HKEY_USERS, alice + u"Software\\Orvane\\Brimble", u"MIVOConfiguredStoreSRID", u"SR-A");
  EXPECT_EQ(helper.GetConfiguredStoreForUser(nullptr).configUrl, u"https://config");
  // The calls must leave the thread with the process's own identity, or later registry access
  // would run as alice.
  EXPECT_TRUE(win32::CurrentThreadUser().isProcessUser);
}

TEST_F(OhaStoreTest, LogonPointsKeepDefaultGatewaysWhenAsked) {
  const std::u16string gateways = u"Software\\Orvane\\Pelorin\\SR\\Store\\S1\\Gateways\\";
  SetString(HKEY_CURRENT_USER, gateways + u"g1", u"LogonPoint", u"https://one");
  SetDword(HKEY_CURRENT_USER, gateways + u"g1", u"IsDefault", 1);
  SetString(HKEY_CURRENT_USER, gateways + u"g2", u"LogonPoint", u"https://two");
  SetDword(HKEY_CURRENT_USER, gateways + u"g2", u"IsDefault", 0);
  // This gateway has no IsDefault value and counts as a default one. Asking for defaults therefore
  // drops only g2, where the value is 0.
  SetString(HKEY_CURRENT_USER, gateways + u"g3", u"LogonPoint", u"https://three");
  EXPECT_THAT(helper.GetStoreLogonPoints(u"S1", false, false),
              ElementsAre(u"https://one", u"https://two", u"https://three"));
  EXPECT_THAT(helper.GetStoreLogonPoints(u"S1", false, true), ElementsAre(u"https://one", u"https://three"));
  EXPECT_TRUE(helper.GetStoreLogonPoints(u"", false, false).empty());
  // With the second argument true, the gateways stored in the current user's hive are not found.
  EXPECT_TRUE(helper.GetStoreLogonPoints(u"S1", true, false).empty());
  // Two steps up and down again would lead back to the same store, so the empty result shows that
  // the name was refused and not that the key was missing.
  EXPECT_TRUE(helper.GetStoreLogonPoints(u"..\\..\\SR\\Store\\S1", false, false).empty());
  SetString(HKEY_CURRENT_USER, u"SOFTWARE\\Orvane\\Pelorin\\SR\\Store\\S1\\Properties", u"Name", u"Value");
  EXPECT_EQ(helper.GetStoreProperty(u"S1", u"Name"), u"Value");
  EXPECT_EQ(helper.GetStoreProperty(u"..\\S1", u"Name"), u"");
}

TEST_F(OhaStoreTest, HybridUrlsAreReadWholeAndAddedOnce) {
  EXPECT_TRUE(helper.GetHybridFlowStoreConfigUrls().empty());
  const FakeShell shell(OtherUser(u"alice", kAliceSid));
  const std::u16string key = std::u16string(kAliceSid) + u"\\SOFTWARE\\Orvane\\Brimble";
  // The empty entry between two commas is kept, while the comma at the end adds none: the result
  // has three entries, not four.
  SetString(HKEY_USERS, key, u"HybridFlowStoreConfigUrls", u"a,,b,");
  EXPECT_THAT(helper.GetHybridFlowStoreConfigUrls(), ElementsAre("a", "", "b"));
  helper.AddHybridFlowStoreConfigUrl("b");
  EXPECT_EQ(ReadString(HKEY_USERS, key, u"HybridFlowStoreConfigUrls"), u"a,,b,");
  // The list already ends in a comma, so c follows directly without a second one.
  helper.AddHybridFlowStoreConfigUrl("c");
  EXPECT_EQ(ReadString(HKEY_USERS, key, u"HybridFlowStoreConfigUrls"), u"a,,b,c");

  SetString(HKEY_USERS, key, u"HybridFlowStoreConfigUrls", u"");
  // An empty list gets no comma in front of its first entry.
  helper.AddHybridFlowStoreConfigUrl("only");
  EXPECT_EQ(ReadString(HKEY_USERS, key, u"HybridFlowStoreConfigUrls"), u"only");

  // A list longer than one read keeps every entry.
  std::u16string longList;
  // Each entry has 11 characters with its comma, so 400 of them make 4400, and 4399 without the
  // last comma.
  for (int i = 0; i < 400; ++i) longList += u"https://s" + std::u16string(1, char16_t(u'a' + i % 26)) + u",";
  longList.pop_back();
  SetString(HKEY_USERS, key, u"HybridFlowStoreConfigUrls", longList);
  // The plain read gives up on a list this long and returns nothing. Adding must not build on that
  // result, or it would replace the 400 entries with the new one.
  EXPECT_TRUE(helper.GetHybridFlowStoreConfigUrls().empty());
  helper.AddHybridFlowStoreConfigUrl("new");
  EXPECT_EQ(ReadString(HKEY_USERS, key, u"HybridFlowStoreConfigUrls"), longList + u",new");
}

TEST_F(OhaStoreTest, HybridStoresAndConfigurationKeys) {
  EXPECT_TRUE(helper.GetHybridStores().empty());
  // The key's existence alone yields one store with two empty addresses; without the key there is
  // none.
  ASSERT_TRUE(win32::RegistryKey::Create(HKEY_CURRENT_USER, u"Software\\Orvane\\Brimble\\HybridStores"));
  ASSERT_EQ(helper.GetHybridStores().size(), 1u);
  EXPECT_EQ(helper.GetHybridStores().front(), HybridStore(u"", u""));
  SetString(HKEY_CURRENT_USER, u"Software\\Orvane\\Brimble\\HybridStores", u"VendrelDiscoveryUrl", u"d");
  EXPECT_EQ(helper.GetHybridStores().front(), HybridStore(u"d", u""));

  const std::u16string file = LocalAppData() + u"\\Orvane\\Pelorin\\Storage\\oha_hybrid_mivo.json";
  EXPECT_TRUE(helper.GetHybridConfigurationKeys().empty());
  Write(file, "{\"zeta\":1,\"alpha\":{\"x\":2}}");
  // The names come back sorted and not in file order, and only from the top level. For an array
  // they are the positions as text.
  EXPECT_THAT(helper.GetHybridConfigurationKeys(), ElementsAre("alpha", "zeta"));
  Write(file, "[1,2,3]");
  EXPECT_THAT(helper.GetHybridConfigurationKeys(), ElementsAre("0", "1", "2"));
  Write(file, "{invalid");
  EXPECT_TRUE(helper.GetHybridConfigurationKeys().empty());
}

TEST_F(OhaStoreTest, LeasesAreCountedAndExpiredOnesTold) {
  const std::u16string folder = LocalAppData() + u"\\Orvane\\Nimbrel\\ConnectionLeases\\one\\two\\leases\\";
  // A single space means that there is no lease folder, which differs from 0/0 for a folder
  // without countable leases.
  EXPECT_EQ(helper.GetConnectionLeaseStatus(u"one", u"two"), " ");
  // This file has expired, yet it adds to neither number, so names of this kind are left out.
  Write(folder + u"CL-Comp-1", "{\"validTo\":\"2000-01-01T00:00:00Z\"}");
  EXPECT_EQ(helper.GetConnectionLeaseStatus(u"one", u"two"), "0/0");
  Write(folder + u"old", "{\n\"validTo\":\"2000-01-01T00:00:00Z\"\n}");
  Write(folder + u"new", "{\"validTo\":\"2999-01-01T00:00:00Z\"}");
  // A date that cannot be read counts as a lease but not as an expired one. Together with old, new
  // and the entry from sub, that makes one expired out of four.
  Write(folder + u"unreadable", "{\"validTo\":\"soon\"}");
  Write(folder + u"sub\\x", "");
  EXPECT_EQ(helper.GetConnectionLeaseStatus(u"one", u"two"), "1/4");
  EXPECT_EQ(helper.GetConnectionLeaseStatus(u"..", u"two"), " ");
  // The second name would resolve to the existing folder, so the single space shows that it was
  // refused.
  EXPECT_EQ(helper.GetConnectionLeaseStatus(u"one", u"two\\..\\..\\one\\two"), " ");
}

TEST_F(OhaStoreTest, LeaseSyncCountersAreResetForEverySite) {
  SetString(HKEY_CURRENT_USER, Site(u"a"), u"leaseSyncTriggerCount", u"5");
  SetString(HKEY_CURRENT_USER, Site(u"b"), u"leaseSyncExceptionCode", u"77");
  helper.ResetLeaseSyncCounters();
  // Each site had only one of these counters stored. Finding three zeros in both shows that the
  // reset also writes counters that were absent.
  for (const char16_t* site : {u"a", u"b"})
    for (const char16_t* counter : {u"leaseSyncTriggerCount", u"leaseSyncFailuresCount", u"leaseSyncExceptionCode"})
      EXPECT_EQ(ReadString(HKEY_CURRENT_USER, Site(site), counter), u"0");
}

}  // namespace
