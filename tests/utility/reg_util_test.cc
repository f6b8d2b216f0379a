/*
 * Checks RegUtil's reads, writes and deletions and what they leave behind on failure. Calls that
 * take a root key act on that hive, while the package-view read picks its view from the stored
 * package type. The calls with User in their name act on the hive of the shell's user and fail
 * when no FakeShell provides one. Output variables often start with a value opposite to the
 * expected one, so that a call that writes nothing is noticed.
 */
#include <gmock/gmock.h>

#include <string>

#include "fake_shell.h"
#include "utility/reg_util.h"
#include "utility_test_machine.h"
#include "win32/registry.h"

namespace {

using OrvaneUtility::RegUtil;
using ::testing::ElementsAre;

constexpr const char16_t* kKey = u"Software\\Orvane\\Test";
constexpr const char16_t* kAliceSid = u"S-1-5-21-10-20-30-1001";

class RegUtilTest : public UtilityTest {
 protected:
  // The place below HKEY_USERS where alice's own copy of kKey lies. Tests use it to prepare and
  // inspect her hive without acting as her.
  static std::u16string AliceKey() { return std::u16string(kAliceSid) + u"\\" + kKey; }

  RegUtil regUtil;
};

TEST_F(RegUtilTest, TextsReadAsBooleansOnlyWhenExactlyTrueOrFalse) {
  // With a default of false, only a text that says true gives true.
  const struct {
    const char16_t* stored;
    bool expected;
  } cases[] = {{u"TRUE", true}, {u"True", true}, {u"false", false}, {u"yes", false}, {u"1", false}, {u"true ", false}};
  for (const auto& each : cases) {
    SetString(HKEY_LOCAL_MACHINE, kKey, u"Flag", each.stored);
    // Starts as true, so a false result must have been written by the call. Texts such as yes, 1
    // or a true with a trailing space still report success and give the default.
    bool value = true;
    EXPECT_EQ(regUtil.ReadBool(HKEY_LOCAL_MACHINE, kKey, u"Flag", value, false), ERROR_SUCCESS);
    // A char16_t text cannot be written to the message directly, so it is copied character by
    // character, which is enough for these ASCII texts.
    EXPECT_EQ(value, each.expected) << std::string(each.stored, each.stored + std::u16string_view(each.stored).size());
  }
  bool value = false;
  // Here the default is true and the variable starts as false, so the default is seen to be
  // applied although the read fails.
  EXPECT_NE(regUtil.ReadBool(HKEY_LOCAL_MACHINE, kKey, u"Missing", value, true), ERROR_SUCCESS);
  EXPECT_TRUE(value);
}

TEST_F(RegUtilTest, StringsKeepTheDefaultWhenMissingOrTooLong) {
  std::u16string text;
  EXPECT_EQ(regUtil.ReadString(HKEY_LOCAL_MACHINE, kKey, u"Missing", text, u"dflt", KEY_READ, REG_SZ),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(text, u"dflt");
  // 600 characters are more than ReadString takes. The caller gets the default and
  // ERROR_MORE_DATA, not the beginning of the value.
  SetString(HKEY_LOCAL_MACHINE, kKey, u"Long", std::u16string(600, u'x'));
  EXPECT_EQ(regUtil.ReadString(HKEY_LOCAL_MACHINE, kKey, u"Long", text, u"dflt", KEY_READ, REG_SZ), ERROR_MORE_DATA);
  EXPECT_EQ(text, u"dflt");
  SetString(HKEY_LOCAL_MACHINE, kKey, u"Short", u"value");
  EXPECT_EQ(regUtil.ReadString(HKEY_LOCAL_MACHINE, kKey, u"Short", text, u"dflt", KEY_READ, REG_SZ), ERROR_SUCCESS);
  EXPECT_EQ(text, u"value");
}

// The package view is the 32-bit one unless the installed package is a 64-bit one; a failed read empties the text.
TEST_F(RegUtilTest, PackageViewReadsFollowThePackageType) {
  SetString(HKEY_LOCAL_MACHINE, kKey, u"Name", u"native");
  SetString(HKEY_LOCAL_MACHINE, kKey, u"Name", u"32-bit", KEY_WOW64_32KEY);
  std::u16string text = u"old";
  EXPECT_EQ(regUtil.ReadStringByPackageView(text, kKey, u"Name", true), ERROR_SUCCESS);
  EXPECT_EQ(text, u"32-bit");
  // Only the package type changes here. The same read then returns native, so the view is chosen
  // anew for each call.
  SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\Install", u"OhaPackageType", u"x64");
  EXPECT_EQ(regUtil.ReadStringByPackageView(text, kKey, u"Name", true), ERROR_SUCCESS);
  EXPECT_EQ(text, u"native");
  // With the last argument false, the values in the machine hive are not consulted.
  EXPECT_NE(regUtil.ReadStringByPackageView(text, kKey, u"Name", false), DWORD{ERROR_SUCCESS});
  EXPECT_EQ(text, u"");
}

TEST_F(RegUtilTest, MachineThenUserReturnsTheUserStatusAndText) {
  SetString(HKEY_CURRENT_USER, kKey, u"Name", u"from user");
  std::u16string text;
  // The machine hive has no such value yet, so the status and the text are those of the user's
  // read.
  EXPECT_EQ(regUtil.ReadStringMachineThenUser(kKey, u"Name", text, u"", KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(text, u"from user");
  // Both hives now hold the name, and the machine's text wins.
  SetString(HKEY_LOCAL_MACHINE, kKey, u"Name", u"from machine");
  regUtil.ReadStringMachineThenUser(kKey, u"Name", text, u"", KEY_READ);
  EXPECT_EQ(text, u"from machine");
  bool flag = false;
  SetString(HKEY_CURRENT_USER, kKey, u"Flag", u"true");
  EXPECT_EQ(regUtil.ReadBoolMachineThenUser(kKey, u"Flag", flag, false), ERROR_SUCCESS);
  EXPECT_TRUE(flag);
}

TEST_F(RegUtilTest, DwordsAndTheirBooleans) {
  // The value 2 shows that a number other than 1 also reads as true.
  SetDword(HKEY_LOCAL_MACHINE, kKey, u"Count", 2);
  DWORD number = 0;
  EXPECT_EQ(regUtil.ReadDword(HKEY_LOCAL_MACHINE, kKey, u"Count", number, 9, KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(number, 2u);
  bool flag = false;
  EXPECT_EQ(regUtil.ReadDwordAsBool(HKEY_LOCAL_MACHINE, kKey, u"Count", flag, false, KEY_READ), ERROR_SUCCESS);
  EXPECT_TRUE(flag);
  // The flag is still true from the read above, so the false below comes from the default.
  EXPECT_NE(regUtil.ReadDwordAsBool(HKEY_LOCAL_MACHINE, kKey, u"None", flag, false, KEY_READ), ERROR_SUCCESS);
  EXPECT_FALSE(flag);
}

TEST_F(RegUtilTest, CreatingAKeyReportsWhetherItIsNew) {
  const DWORD value = 5;
  // The return value is the key's disposition and not an error code, so it must not be compared
  // with ERROR_SUCCESS. The Ex form below returns a status and hands the disposition out through a
  // parameter.
  EXPECT_EQ(regUtil.CreateKeyAndSetValue(HKEY_CURRENT_USER, kKey, u"V", &value, REG_DWORD, 4), REG_CREATED_NEW_KEY);
  EXPECT_EQ(regUtil.CreateKeyAndSetValue(HKEY_CURRENT_USER, kKey, u"V", &value, REG_DWORD, 4), REG_OPENED_EXISTING_KEY);
  DWORD disposition = 0;
  EXPECT_EQ(regUtil.CreateKeyAndSetValueEx(HKEY_CURRENT_USER, kKey, u"W", &value, REG_DWORD, 4, disposition, 0, 0),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_TRUE(regUtil.KeyExists(HKEY_CURRENT_USER, kKey, KEY_READ));
  EXPECT_FALSE(regUtil.KeyExists(HKEY_CURRENT_USER, u"Software\\Nothing", KEY_READ));
}

TEST_F(RegUtilTest, PackedGuidsReverseEachGroup) {
  // The first three groups are reversed whole: 12345678 becomes 87654321, ABCD becomes DCBA, EF01
  // becomes 10FE. In the last two the digits are swapped in pairs: 2345 becomes 3254 and
  // 6789ABCDEF01 becomes 7698BADCFE10. Braces are optional.
  EXPECT_EQ(regUtil.PackGuid(u"{12345678-ABCD-EF01-2345-6789ABCDEF01}"), u"87654321DCBA10FE32547698BADCFE10");
  EXPECT_EQ(regUtil.PackGuid(u"12345678-ABCD-EF01-2345-6789ABCDEF01"), u"87654321DCBA10FE32547698BADCFE10");
  // One digit too few, or groups of the wrong length as in the next line, gives an empty text.
  EXPECT_EQ(regUtil.PackGuid(u"12345678-ABCD-EF01-2345-6789ABCDEF0"), u"");
  EXPECT_EQ(regUtil.PackGuid(u"{1234-5678-ABCD-EF01-2345-6789ABCDEF}"), u"");
}

TEST_F(RegUtilTest, ValueNamesAreListedInOrder) {
  SetString(HKEY_CURRENT_USER, kKey, u"First", u"1");
  SetString(HKEY_CURRENT_USER, kKey, u"Second", u"2");
  std::list<std::u16string> names;
  regUtil.EnumerateValueNames(names, HKEY_CURRENT_USER, kKey, false, KEY_READ, nullptr);
  EXPECT_THAT(names, ElementsAre(u"First", u"Second"));
  // The list still holds two names from the first call. It has to be emptied even when the key
  // does not exist.
  regUtil.EnumerateValueNames(names, HKEY_CURRENT_USER, u"Software\\Nothing", false, KEY_READ, nullptr);
  EXPECT_TRUE(names.empty());
}

TEST_F(RegUtilTest, UserHiveOperationsFailWithoutAUserToActAs) {
  // The process's own hive holds this value as true. The calls below must fail and not fall back
  // to it.
  SetString(HKEY_CURRENT_USER, kKey, u"Flag", u"true");
  bool flag = false;
  EXPECT_EQ(regUtil.ReadUserBool(kKey, u"Flag", flag, false, nullptr), OrvaneUtility::kUserHiveUnavailable);
  EXPECT_FALSE(flag);
  char16_t data[16] = {};
  DWORD size = sizeof data;
  EXPECT_EQ(regUtil.ReadUserValue(kKey, nullptr, u"Flag", data, &size, nullptr), OrvaneUtility::kUserHiveUnavailable);
  // The size is in bytes: one character and its terminator make 4.
  EXPECT_EQ(regUtil.SetUserValue(kKey, u"Flag", REG_SZ, u"x", 4, nullptr), OrvaneUtility::kUserHiveUnavailable);
  DWORD created = 7;
  EXPECT_EQ(regUtil.CreateUserKey(kKey, created, nullptr), OrvaneUtility::kUserHiveUnavailable);
  EXPECT_FALSE(regUtil.DeleteUserKey(u"Software\\Orvane", u"Test", nullptr));
  EXPECT_FALSE(regUtil.DeleteUserValue(kKey, u"Flag", nullptr));
  EXPECT_FALSE(regUtil.DeleteUserKeyTree(kKey, nullptr));
  // Nothing of the process's own hive was touched.
  EXPECT_TRUE(regUtil.KeyExists(HKEY_CURRENT_USER, kKey, KEY_READ));
}

TEST_F(RegUtilTest, UserHiveOperationsWorkInTheShellUsersHive) {
  // The fake shell lasts until the end of the test, so the calls below find alice as the user to
  // act as.
  const FakeShell shell(OtherUser(u"alice", kAliceSid));
  SetString(HKEY_USERS, AliceKey(), u"Flag", u"true");
  bool flag = false;
  EXPECT_EQ(regUtil.ReadUserBool(kKey, u"Flag", flag, false, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(flag);

  const std::u16string text = u"stored";
  // Six characters and the terminator, at two bytes each, make 14.
  EXPECT_EQ(regUtil.SetUserValue(kKey, u"Text", REG_SZ, text.c_str(), 14, nullptr), ERROR_SUCCESS);
  char16_t data[16] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  EXPECT_EQ(regUtil.ReadUserValue(kKey, &type, u"Text", data, &size, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(data), u"stored");
  // The write went to alice's hive alone: the process's own user did not get the key.
  EXPECT_FALSE(regUtil.KeyExists(HKEY_CURRENT_USER, kKey, KEY_READ));

  // The 7 must be overwritten: 0 says that the key was there already, 1 that the call created it.
  DWORD created = 7;
  EXPECT_EQ(regUtil.CreateUserKey(kKey, created, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(created, 0u);
  EXPECT_EQ(regUtil.CreateUserKey(std::u16string(kKey) + u"\\Child", created, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(created, 1u);
  EXPECT_TRUE(regUtil.DeleteUserKey(kKey, u"Child", nullptr));
  EXPECT_FALSE(regUtil.KeyExists(HKEY_USERS, AliceKey() + u"\\Child", KEY_READ));
  EXPECT_TRUE(regUtil.DeleteUserValue(kKey, u"Text", nullptr));
  // Deleting a value from a key that does not exist counts as success, as nothing is left to
  // remove.
  EXPECT_TRUE(regUtil.DeleteUserValue(u"Software\\Missing", u"Text", nullptr));
  // Two nested levels make sure that the deletion goes down the tree, since a key with subkeys
  // cannot be removed in one plain step.
  SetString(HKEY_USERS, AliceKey() + u"\\Deep\\Deeper", u"V", u"1");
  EXPECT_TRUE(regUtil.DeleteUserKeyTree(kKey, nullptr));
  EXPECT_FALSE(regUtil.KeyExists(HKEY_USERS, AliceKey() + u"\\Deep", KEY_READ));
  // The thread is itself again.
  EXPECT_EQ(win32::CurrentThreadUser().isProcessUser, true);
}

TEST_F(RegUtilTest, KeyTreesAreDeletedWhole) {
  SetString(HKEY_CURRENT_USER, std::u16string(kKey) + u"\\A\\B", u"V", u"1");
  EXPECT_TRUE(regUtil.DeleteKeyTree(HKEY_CURRENT_USER, kKey));
  EXPECT_FALSE(regUtil.KeyExists(HKEY_CURRENT_USER, std::u16string(kKey) + u"\\A", KEY_READ));
  // A tree that does not exist is reported as a failure, unlike the missing value in a user's
  // hive.
  EXPECT_FALSE(regUtil.DeleteKeyTree(HKEY_CURRENT_USER, u"Software\\Nothing"));
}

TEST_F(RegUtilTest, ANullWrapperCannotMakeARegistryUtility) {
  // The wrapper carries the registry calls, so a null one is refused at construction and not at
  // the first use.
  EXPECT_THROW(RegUtil(std::shared_ptr<IOvnRegistryUtilApiWrapper>()), std::exception);
  OvnRegistryUtilApiWrapper wrapper;
  // A null handle passed to the wrapper comes back as an error code.
  EXPECT_EQ(wrapper.RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

}  // namespace
