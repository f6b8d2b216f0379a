/*
 * Checks who the code runs as, and the SID, hashing and code page calls that go with it. The
 * fixture lets a test replace the facts about the process's user, from which TokenOf makes tokens
 * for other users. Such a token drives impersonation, and the user name, profile folder and
 * registry hive are expected to follow the thread's user until RevertToSelf.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "win32/bcrypt.h"
#include "win32/code_pages.h"
#include "win32/handles.h"
#include "win32/identity_testing.h"
#include "win32/known_folders.h"
#include "win32/machine_testing.h"
#include "win32/process.h"
#include "win32/registry.h"
#include "win32/security.h"

namespace {

class IdentityTest : public ::testing::Test {
 protected:
  win32::testing::ScopedTestMachine machine;
  win32::testing::IdentityFactsScope identity;

  // A token of another user, as a process of that user would have.
  static win32::UniqueHandle TokenOf(const std::u16string& name, const std::u16string& sid) {
    win32::testing::ProcessIdentity user;
    user.userName = name;
    user.userSid = sid;
    win32::testing::SetProcessIdentity(GetCurrentProcessId(), user);
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token));
    win32::testing::ResetIdentityFacts();
    return win32::UniqueHandle(token);
  }
};

TEST_F(IdentityTest, AnImpersonatingThreadActsAsTheTokensUser) {
  const win32::UniqueHandle alice = TokenOf(u"alice", u"S-1-5-21-1-2-3-1001");
  ASSERT_TRUE(ImpersonateLoggedOnUser(alice.get()));
  char16_t name[64] = {};
  DWORD length = 64;
  ASSERT_TRUE(GetUserNameW(name, &length));
  EXPECT_EQ(std::u16string(name), u"alice");
  char16_t folder[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder), S_OK);
  EXPECT_EQ(std::u16string(folder), u"C:\\Users\\alice\\AppData\\Local");
  HKEY hive = nullptr;
  // This opens the hive of the user the thread acts as, here alice, so the value below lands under
  // her SID.
  ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, &hive), ERROR_SUCCESS);
  const DWORD value = 7;
  RegSetKeyValueW(hive, u"Software\\Mark", u"V", REG_DWORD, &value, sizeof value);
  RegCloseKey(hive);
  ASSERT_TRUE(RevertToSelf());
  // Back as the process's user, the test finds the key by alice's SID under HKEY_USERS, while
  // HKEY_CURRENT_USER has none.
  EXPECT_TRUE(win32::RegistryKey::Open(HKEY_USERS, u"S-1-5-21-1-2-3-1001\\Software\\Mark"));
  EXPECT_FALSE(win32::RegistryKey::Open(HKEY_CURRENT_USER, u"Software\\Mark"));
  EXPECT_TRUE(win32::CurrentThreadUser().isProcessUser);
}

TEST_F(IdentityTest, MembershipIsAskedOfImpersonationTokensOnly) {
  BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
  DWORD size = sizeof administrators;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
  const win32::UniqueHandle primary = TokenOf(u"bob", u"S-1-5-21-1-2-3-1002");
  // Starts as TRUE so that the FALSE expected at the end must have been written by a call.
  BOOL member = TRUE;
  // A token opened from a process is a primary token, which the membership check refuses.
  // DuplicateToken turns it into an impersonation token that can be asked.
  EXPECT_FALSE(CheckTokenMembership(primary.get(), administrators, &member));
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateToken(primary.get(), SecurityImpersonation, &duplicate));
  const win32::UniqueHandle impersonation(duplicate);
  EXPECT_TRUE(CheckTokenMembership(impersonation.get(), administrators, &member));
  EXPECT_FALSE(member);
  HANDLE none = nullptr;
  // The thread impersonates nobody, so it has no token of its own.
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &none));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
}

TEST_F(IdentityTest, SidsRoundTripThroughText) {
  PSID sid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(u"S-1-5-21-100-200-300-1001", &sid));
  LPWSTR text = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(sid, &text));
  EXPECT_EQ(std::u16string(text), u"S-1-5-21-100-200-300-1001");
  // Both the text and the SID are allocated by the conversion calls and belong to the caller, who
  // frees them with LocalFree.
  LocalFree(text);
  LocalFree(sid);
  // The first text has a revision other than 1, the second a part that is not a number.
  EXPECT_FALSE(ConvertStringSidToSidW(u"S-2-5", &sid));
  EXPECT_FALSE(ConvertStringSidToSidW(u"S-1-5-x", &sid));
}

TEST_F(IdentityTest, HashingRefusesWhatItDoesNotKnow) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  EXPECT_EQ(BCryptOpenAlgorithmProvider(&provider, u"MD5", nullptr, 0), STATUS_NOT_FOUND);
  ASSERT_EQ(BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0), STATUS_SUCCESS);
  ULONG length = 0;
  ULONG written = 0;
  EXPECT_EQ(BCryptGetProperty(provider, u"Unknown", reinterpret_cast<PUCHAR>(&length), sizeof length, &written, 0),
            STATUS_NOT_SUPPORTED);
  EXPECT_EQ(
      BCryptGetProperty(provider, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length, &written, 0),
      STATUS_SUCCESS);
  // SHA-256 gives 256 bits, which is 32 bytes.
  EXPECT_EQ(length, 32u);
  BCryptCloseAlgorithmProvider(provider, 0);
}

TEST_F(IdentityTest, CodePagesConvertBothWays) {
  char16_t wide[8] = {};
  // Two bytes become one character: 0xC3 carries the bits of 3 and 0xA9 those of 0x29, and 3 * 64
  // + 0x29 is 0xE9.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9", 2, wide, 8), 1);
  EXPECT_EQ(wide[0], u'\u00E9');
  // A lead byte without its second byte is an error under this flag, reported as a count of zero.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3", 1, wide, 8), 0);
  char narrow[8] = {};
  // The ANSI code page has no such letter, so the default character takes its place and still
  // counts as one.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u0141", 1, narrow, 8, nullptr, nullptr), 1);
  EXPECT_EQ(narrow[0], '?');
  // Two bytes are needed and there is room for one.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab", 2, narrow, 1, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
