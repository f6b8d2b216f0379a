/*
 * Exercises the registry calls and the RegistryKey wrapper against a database file in the test
 * machine's folder. Most tests create kTestKey, store values through the fixture's setters and
 * read them back with RegGetValueW, so a wrong status shows up as a missing value. Others fork a
 * second process, save and load hives, or make chosen calls fail. The fixture owns the machine,
 * and keys held as locals of a test close before the machine goes away.
 */
#include "win32/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "win32/machine_testing.h"

namespace {

// Relative to a root key, with no leading backslash, because a path that starts with one is
// refused as ERROR_BAD_PATHNAME.
constexpr char16_t kTestKey[] = u"Software\\Orvane\\YRA Client\\Test";

// Gives the bytes of a string as the registry stores it. The vector starts zeroed with room for
// one extra unit, so the copy leaves a two-byte terminator at the end: "five" becomes 10 bytes.
std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
  std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

class RegistryTest : public ::testing::Test {
 protected:
  // Reports a failed creation without stopping the test, since a fatal assertion cannot be used in
  // a function that returns a value. The caller gets the key either way.
  win32::RegistryKey Create(HKEY root, const std::u16string& path, REGSAM access = KEY_ALL_ACCESS) {
    win32::RegistryKey key = win32::RegistryKey::Create(root, path, access);
    EXPECT_TRUE(key) << "status " << key.status();
    return key;
  }
  // A failed assertion here leaves only this helper; the test that called it goes on.
  void SetDword(HKEY key, const char16_t* name, DWORD value) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
  }
  void SetString(HKEY key, const char16_t* name, std::u16string_view text, DWORD type = REG_SZ) {
    const auto bytes = Utf16Bytes(text);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
  }
  // Folds every failing status into nullopt, so a test that cares about the reason has to call
  // RegGetValueW itself. A null path reads from the key that is passed as root.
  std::optional<DWORD> ReadDword(HKEY root, const char16_t* path, const char16_t* name, DWORD flags = RRF_RT_DWORD) {
    DWORD value = 0, bytes = sizeof value;
    if (RegGetValueW(root, path, name, flags, nullptr, &value, &bytes) != ERROR_SUCCESS) return std::nullopt;
    return value;
  }
  // Returns "<missing>" for any failure, a refused type as much as an absent value. The size is
  // passed in bytes, 1024 for the 512 characters.
  std::u16string ReadString(HKEY root, const char16_t* path, const char16_t* name, DWORD flags = RRF_RT_REG_SZ) {
    char16_t buffer[512] = {};
    DWORD bytes = sizeof buffer;
    if (RegGetValueW(root, path, name, flags, nullptr, buffer, &bytes) != ERROR_SUCCESS) return u"<missing>";
    return buffer;
  }

  // Declared in the fixture so that it outlives the test body and the key handles opened there.
  win32::testing::ScopedTestMachine machine_;
};

TEST_F(RegistryTest, MachineFolderAndDatabaseArePrivateToTheUser) {
  // Creating a key comes first so that there is a database file to look at.
  Create(HKEY_CURRENT_USER, kTestKey);
  struct stat info {};
  ASSERT_EQ(::stat(machine_.folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((machine_.folder() / "registry.db").c_str(), &info), 0);
  // Only the bits for group and others are tested here, while the folder above must match 0700
  // exactly.
  EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(RegistryTest, ValuesPersistAcrossHandlesAndProcesses) {
  {
    // The inner block closes the parent's handle before the fork, so the value has to be found in
    // the registry and not through an open key.
    const auto key = Create(HKEY_LOCAL_MACHINE, kTestKey);
    SetDword(key.get(), u"FromParent", 7);
  }
  const pid_t child = fork();
  if (child == 0) {
    // The child sees the parent's value through a fresh connection and writes its own.
    const auto key = win32::RegistryKey::Create(HKEY_LOCAL_MACHINE, kTestKey);
    DWORD value = 0, bytes = sizeof value;
    // The value is compared only after the query has succeeded; otherwise it would still hold its
    // initial 0.
    const bool seen = RegQueryValueExW(key.get(), u"FromParent", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                       &bytes) == ERROR_SUCCESS &&
                      value == 7;
    const DWORD mine = 11;
    const bool wrote = RegSetValueExW(key.get(), u"FromChild", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mine),
                                      sizeof mine) == ERROR_SUCCESS;
    // The exit status carries the result, because a failed expectation in the child would not
    // reach the parent's test run.
    _exit(seen && wrote ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code means something only if the child ended by itself and was not stopped by a
  // signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTestKey, u"FromChild"), 11u);
}

TEST_F(RegistryTest, AWriterKilledMidwayLeavesTheRegistryWhole) {
  Create(HKEY_LOCAL_MACHINE, kTestKey);
  int progress[2];
  ASSERT_EQ(pipe(progress), 0);
  const pid_t child = fork();
  if (child == 0) {
    const auto key = win32::RegistryKey::Open(HKEY_LOCAL_MACHINE, kTestKey, KEY_SET_VALUE);
    for (DWORD i = 0;; ++i) {
      // Builds a letter from i % 26 and a digit from i / 26, so early writes go to different
      // names: 0 gives "ValueA0", 27 gives "ValueB1" and 50 gives "ValueY1".
      const std::u16string name = u"Value" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                  static_cast<char16_t>(u'0' + (i / 26) % 10);
      RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
      // Tells the parent that 51 writes, numbers 0 to 50, are done. The loop does not stop, so the
      // kill can land at any point of a later write.
      if (i == 50) (void)!write(progress[1], "x", 1);
    }
  }
  char byte;
  // Blocks until the child's byte arrives, which guarantees the minimum count checked below.
  ASSERT_EQ(read(progress[0], &byte, 1), 1);
  kill(child, SIGKILL);
  // After this the writer is gone, so nothing else changes the key while it is examined.
  waitpid(child, nullptr, 0);
  close(progress[0]);
  close(progress[1]);

  // Everything the killed writer committed is there, and the registry takes new writes.
  const auto key = Create(HKEY_LOCAL_MACHINE, kTestKey);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // A lower bound, because the child may have written more values between its signal and the kill.
  EXPECT_GE(values, 51u);
  EXPECT_EQ(ReadDword(key.get(), nullptr, u"ValueA0"), 0u);
  SetDword(key.get(), u"After", 1);
  EXPECT_EQ(ReadDword(key.get(), nullptr, u"After"), 1u);
}

TEST_F(RegistryTest, NamesAreDataNeverStatements) {
  // The quote, bracket and comment marks would end a quoted SQL string if names were pasted into a
  // statement.
  constexpr char16_t kHostile[] = u"x'); DROP TABLE registry_keys; --";
  // The text serves as a key name here and as a value name below, which covers both places where a
  // name is stored.
  const auto key = Create(HKEY_CURRENT_USER, std::u16string(kTestKey) + u"\\" + kHostile);
  SetDword(key.get(), kHostile, 3);
  EXPECT_EQ(ReadDword(key.get(), nullptr, kHostile), 3u);
  // Opening the parent key again shows that the table of keys is still there.
  EXPECT_TRUE(win32::RegistryKey::Open(HKEY_CURRENT_USER, kTestKey));
  EXPECT_EQ(win32::RegistryKey::Open(HKEY_CURRENT_USER, u"\\Software").status(), ERROR_BAD_PATHNAME);
  // A key name may have at most 255 characters, so 300 are refused before it matters whether such
  // a key exists.
  EXPECT_EQ(win32::RegistryKey::Open(HKEY_CURRENT_USER, std::u16string(300, u'k')).status(), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreCase) {
  {
    const auto key = Create(HKEY_CURRENT_USER, u"Software\\Orvane\\YRA Client\\DPI");
    SetDword(key.get(), u"Enable_DPI", 1);
  }
  // Each part of the path differs in case from the one created, and so does the value name read
  // through it.
  win32::RegistryKey reopened = win32::RegistryKey::Open(HKEY_CURRENT_USER, u"SOFTWARE\\orvane\\yra CLIENT\\dpi");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(ReadDword(reopened.get(), nullptr, u"ENABLE_dpi"), 1u);

  // Tells an opened key from a newly created one; without it a duplicate that differs only in case
  // would go unnoticed.
  DWORD disposition = 0;
  HKEY again = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\ORVANE", 0, nullptr, 0, KEY_READ, nullptr, &again, &disposition),
      ERROR_SUCCESS);
  RegCloseKey(again);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  // The name keeps the case it was created with.
  const auto parent = win32::RegistryKey::Open(HKEY_CURRENT_USER, u"Software\\Orvane\\YRA Client");
  char16_t name[64];
  // Capacity in characters on the way in, length without the terminator on the way out.
  DWORD length = 64;
  ASSERT_EQ(RegEnumKeyExW(parent.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"DPI");
}

TEST_F(RegistryTest, ThirtyTwoBitViewRedirectsOnlyLocalMachineSoftware) {
  HKEY key = nullptr;
  // Asks for the 32-bit view with a plain path; the redirection is left to the registry.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\YRA Client", 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  SetDword(key, u"Bits", 32);
  RegCloseKey(key);

  // From the default view the value is found under WOW6432Node and not at the path that was used
  // to create it. The read after these two reaches it at the plain path by asking for the 32-bit
  // view in its flags.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Orvane\\YRA Client", u"Bits"), 32u);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\YRA Client", u"Bits"), std::nullopt);
  EXPECT_EQ(
      ReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvane\\YRA Client", u"Bits", RRF_RT_DWORD | RRF_SUBKEY_WOW6432KEY),
      32u);

  // A key opened in the 32-bit view keeps it for the keys below it.
  HKEY root32 = nullptr;
  // A null sub-key opens the root itself, which gives a handle that carries the 32-bit view.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ | KEY_WOW64_32KEY, &root32), ERROR_SUCCESS);
  // No view flag is passed in this read, so the redirection can only come from the handle.
  EXPECT_EQ(ReadDword(root32, u"Software\\Orvane\\YRA Client", u"Bits"), 32u);
  RegCloseKey(root32);

  // Other roots have one view.
  HKEY user = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Orvane", 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                            nullptr, &user, nullptr),
            ERROR_SUCCESS);
  SetDword(user, u"Bits", 1);
  RegCloseKey(user);
  // Written with the 32-bit flag and read without it: for the current user both lead to the same
  // key.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"SOFTWARE\\Orvane", u"Bits"), 1u);
}

TEST_F(RegistryTest, EnumeratesKeysByNameAndValuesInTheirOrder) {
  const auto key = Create(HKEY_CURRENT_USER, kTestKey);
  // Created out of order, so a listing in creation order would start with "beta" and fail the
  // comparison below.
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma"}) {
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key.get(), name, 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);
  }
  SetDword(key.get(), u"Second", 2);
  SetString(key.get(), u"First", u"longest value here");
  SetDword(key.get(), u"Second", 3);  // rewriting keeps the place

  std::vector<std::u16string> keys;
  char16_t name[64];
  for (DWORD i = 0;; ++i) {
    // Set anew on each pass, because the call replaces the capacity with the length of the name it
    // returned.
    DWORD length = 64;
    const LSTATUS status = RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    keys.emplace_back(name, length);
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));

  // Index 0 must be "Second", the value written first, although "First" would come before it by
  // name.
  DWORD length = 64, type = 0, value = 0, bytes = sizeof value;
  ASSERT_EQ(RegEnumValueW(key.get(), 0, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"Second");
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 3u);
  length = 3;  // too short for "First" and its terminator
  EXPECT_EQ(RegEnumValueW(key.get(), 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  length = 64;
  // There are two values, at 0 and 1, so index 2 is the first past the end.
  EXPECT_EQ(RegEnumValueW(key.get(), 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD subKeys = 0, longestKey = 0, values = 0, longestName = 0, largest = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &values,
                             &longestName, &largest, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  // Lengths of names are counted in characters without a terminator: 5 for "Alpha" and "gamma",
  // and 6 for the value "Second" below.
  EXPECT_EQ(longestKey, 5u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(longestName, 6u);
  // Data is counted in bytes with its terminator: "longest value here" has 18 characters, so 19
  // units of 2 bytes make 38.
  EXPECT_EQ(largest, (18u + 1) * 2);
}

TEST_F(RegistryTest, DeletesValuesLeavesAndTrees) {
  const auto key = Create(HKEY_CURRENT_USER, kTestKey);
  // Creates "Branch" on the way to "Leaf", which gives the deletions below a key with a child.
  const auto leaf = Create(key.get(), u"Branch\\Leaf");
  SetDword(leaf.get(), u"Value", 1);

  EXPECT_EQ(RegDeleteValueW(leaf.get(), u"Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(key.get(), u"Branch"), ERROR_ACCESS_DENIED);  // it has a sub-key
  EXPECT_EQ(RegDeleteValueW(leaf.get(), u"value"), ERROR_SUCCESS);
  // Allowed because "Leaf" has no keys below it, unlike "Branch" above.
  EXPECT_EQ(RegDeleteKeyW(key.get(), u"Branch\\Leaf"), ERROR_SUCCESS);
  // The open handle names a key that is gone.
  EXPECT_EQ(RegSetValueExW(leaf.get(), u"Value", 0, REG_NONE, nullptr, 0), ERROR_KEY_DELETED);

  // Builds a branch two levels deep, which RegDeleteKeyW would refuse and RegDeleteTreeW removes
  // as a whole.
  Create(key.get(), u"Branch\\Leaf\\Deeper");
  SetDword(key.get(), u"Kept", 1);
  EXPECT_EQ(RegDeleteTreeW(key.get(), u"Branch"), ERROR_SUCCESS);
  EXPECT_FALSE(win32::RegistryKey::Open(key.get(), u"Branch"));
  // A value of the parent survives, since the deletion was limited to the named branch.
  EXPECT_EQ(ReadDword(key.get(), nullptr, u"Kept"), 1u);

  // Without a sub-key the tree goes but the key stays.
  Create(key.get(), u"Again");
  // A null sub-key empties the opened key of both values and sub-keys, which is why "Kept" and
  // "Again" are both gone below.
  EXPECT_EQ(RegDeleteTreeW(key.get(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(win32::RegistryKey::Open(HKEY_CURRENT_USER, kTestKey));
  EXPECT_EQ(ReadDword(key.get(), nullptr, u"Kept"), std::nullopt);
  EXPECT_FALSE(win32::RegistryKey::Open(key.get(), u"Again"));

  // An empty name means the root key itself, which cannot be deleted.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, GetValueChecksTheTypeAgainstTheRestriction) {
  const auto key = Create(HKEY_CURRENT_USER, kTestKey);
  SetDword(key.get(), u"Dword", 5);
  SetString(key.get(), u"Text", u"five");
  // RRF_RT_DWORD admits REG_DWORD and also REG_BINARY, the latter only with 4 bytes. The two
  // arrays therefore separate a good size from a type that fits with a wrong size.
  const BYTE four[4] = {1, 0, 0, 0};
  const BYTE three[3] = {1, 0, 0};
  ASSERT_EQ(RegSetValueExW(key.get(), u"Binary4", 0, REG_BINARY, four, sizeof four), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key.get(), u"Binary3", 0, REG_BINARY, three, sizeof three), ERROR_SUCCESS);

  struct Case {
    const char16_t* value;
    DWORD flags;
    LSTATUS expected;
  };
  // A type outside the flags gives ERROR_UNSUPPORTED_TYPE, and a permitted type of the wrong size
  // gives ERROR_DATATYPE_MISMATCH. Flags of 0 permit no type at all and are refused as a bad
  // argument.
  const Case cases[] = {
      {u"Dword", RRF_RT_REG_DWORD, ERROR_SUCCESS},
      {u"Dword", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE},
      {u"Dword", RRF_RT_REG_QWORD, ERROR_UNSUPPORTED_TYPE},
      {u"Text", RRF_RT_DWORD, ERROR_UNSUPPORTED_TYPE},
      {u"Text", RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ, ERROR_SUCCESS},
      {u"Binary4", RRF_RT_DWORD, ERROR_SUCCESS},
      {u"Binary3", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH},
      {u"Binary3", RRF_RT_REG_BINARY, ERROR_SUCCESS},
      {u"Binary3", RRF_RT_ANY, ERROR_SUCCESS},
      {u"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND},
      {u"Text", 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Larger than any value stored above, so a short buffer is never the reason for a failure.
    BYTE buffer[64];
    DWORD bytes = sizeof buffer;
    EXPECT_EQ(RegGetValueW(key.get(), nullptr, c.value, c.flags, nullptr, buffer, &bytes), c.expected)
        << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)) << " flags " << c.flags;
  }

  // Filled with ones beforehand so that the zeroing on failure can be seen.
  DWORD value = 0xFFFFFFFF, bytes = sizeof value;
  EXPECT_EQ(RegGetValueW(key.get(), nullptr, u"Text", RRF_RT_DWORD | RRF_ZEROONFAILURE, nullptr, &value, &bytes),
            ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(value, 0u);
}

TEST_F(RegistryTest, SmallBuffersAnswerMoreDataWithTheSizeNeeded) {
  const auto key = Create(HKEY_CURRENT_USER, kTestKey);
  // Stored without a terminator: RegQueryValueExW hands out the bytes, RegGetValueW adds the terminator.
  const std::u16string text = u"Orvane";
  ASSERT_EQ(RegSetValueExW(key.get(), u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                           static_cast<DWORD>(text.size() * 2)),
            ERROR_SUCCESS);

  BYTE small[4];
  DWORD bytes = sizeof small, type = 0;
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Name", nullptr, &type, small, &bytes), ERROR_MORE_DATA);
  // The failed call still reports the full size, so a caller can allocate and try again.
  EXPECT_EQ(bytes, 12u);
  EXPECT_EQ(type, REG_SZ);
  // With no data pointer the call is a question about the size, and it succeeds even though the
  // size passed in is 0.
  bytes = 0;
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Name", nullptr, nullptr, nullptr, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, 12u);

  // Reset because the calls above left the size they reported in it.
  bytes = sizeof small;
  EXPECT_EQ(RegGetValueW(key.get(), nullptr, u"Name", RRF_RT_REG_SZ, nullptr, small, &bytes), ERROR_MORE_DATA);
  // 12 stored bytes plus the 2-byte terminator that RegGetValueW promises its callers.
  EXPECT_EQ(bytes, 14u);
  EXPECT_EQ(ReadString(key.get(), nullptr, u"Name"), u"Orvane");
  // A buffer without a size cannot be bounded, so the call is refused.
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Name", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ExpandableStringsAreExpandedUnlessAskedNotTo) {
  const auto key = Create(HKEY_CURRENT_USER, kTestKey);
  // One variable that exists and one that does not; the unknown one has to stay in the text as
  // written.
  SetString(key.get(), u"Path", u"%SystemRoot%\\System32\\%NoSuchVariable%", REG_EXPAND_SZ);
  // The helper asks for REG_SZ, which an expandable string satisfies once it has been expanded.
  EXPECT_EQ(ReadString(key.get(), nullptr, u"Path"), u"C:\\Windows\\System32\\%NoSuchVariable%");
  EXPECT_EQ(ReadString(key.get(), nullptr, u"Path", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND),
            u"%SystemRoot%\\System32\\%NoSuchVariable%");
  // Asking for the expandable type without RRF_NOEXPAND is refused, and the helper turns that
  // status into "<missing>".
  EXPECT_EQ(ReadString(key.get(), nullptr, u"Path", RRF_RT_REG_EXPAND_SZ), u"<missing>");
}

TEST_F(RegistryTest, HandlesKeepTheirAccessRights) {
  Create(HKEY_LOCAL_MACHINE, kTestKey);
  // The key exists and its handle is valid, so the refusals below can only come from the rights
  // given here.
  const auto readOnly = win32::RegistryKey::Open(HKEY_LOCAL_MACHINE, kTestKey, KEY_READ);
  ASSERT_TRUE(readOnly);
  const DWORD value = 1;
  EXPECT_EQ(RegSetValueExW(readOnly.get(), u"X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExW(readOnly.get(), u"Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
            ERROR_ACCESS_DENIED);
  const auto writeOnly = win32::RegistryKey::Open(HKEY_LOCAL_MACHINE, kTestKey, KEY_SET_VALUE);
  EXPECT_EQ(RegSetValueExW(writeOnly.get(), u"X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  DWORD bytes = sizeof value;
  // Asking for nothing but the size still counts as a query and needs the right to read.
  EXPECT_EQ(RegQueryValueExW(writeOnly.get(), u"X", nullptr, nullptr, nullptr, &bytes), ERROR_ACCESS_DENIED);
  // A number that no open call returned.
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(uintptr_t{0x1234})), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, NewMachineDescribesACurrentWindows) {
  constexpr char16_t kVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // std::stoi takes no UTF-16 text, so the lambda narrows the build number first; its digits are
  // plain ASCII.
  EXPECT_GE(std::stoi(std::string([&] {
              const std::u16string build = ReadString(HKEY_LOCAL_MACHINE, kVersionKey, u"CurrentBuildNumber");
              return std::string(build.begin(), build.end());
            }())),
            22000);  // Windows 11
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kVersionKey, u"CurrentMajorVersionNumber"), 10u);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kVersionKey, u"CurrentMinorVersionNumber"), 0u);
  // Only the presence of these texts is checked, so the machine's Windows release can change
  // without touching the test.
  EXPECT_NE(ReadString(HKEY_LOCAL_MACHINE, kVersionKey, u"DisplayVersion"), u"<missing>");
  EXPECT_NE(ReadString(HKEY_LOCAL_MACHINE, kVersionKey, u"ProductName"), u"<missing>");
  EXPECT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, kVersionKey, u"UBR").has_value());
  // So does its 32-bit view.
  EXPECT_EQ(
      ReadDword(HKEY_LOCAL_MACHINE, kVersionKey, u"CurrentMajorVersionNumber", RRF_RT_DWORD | RRF_SUBKEY_WOW6432KEY),
      10u);
}

TEST_F(RegistryTest, CurrentUserIsTheUsersKeyOfTheAccount) {
  // The temporary key lives until the end of the statement, long enough for the write.
  SetDword(Create(HKEY_CURRENT_USER, kTestKey).get(), u"Mine", 4);
  HKEY current = nullptr;
  ASSERT_EQ(RegOpenCurrentUser(KEY_READ, &current), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(current, kTestKey, u"Mine"), 4u);
  RegCloseKey(current);
  const std::string sid = win32::ReadFact(win32::Fact::kUserSid);
  // The current user's key is the key under HKEY_USERS that is named by the account's SID, so the
  // same value must be readable by this longer path.
  const std::u16string path = std::u16string(sid.begin(), sid.end()) + u"\\" + kTestKey;
  EXPECT_EQ(ReadDword(HKEY_USERS, path.c_str(), u"Mine"), 4u);
}

TEST_F(RegistryTest, HivesSaveLoadAndUnloadWithTheirChanges) {
  {
    const auto key = Create(HKEY_CURRENT_USER, kTestKey);
    SetDword(Create(key.get(), u"Inner").get(), u"Depth", 2);
    SetString(key.get(), u"Name", u"saved");
    ASSERT_EQ(RegSaveKeyW(key.get(), u"C:\\user.hive", nullptr), ERROR_SUCCESS);
    // A save does not overwrite a file that is already there.
    EXPECT_EQ(RegSaveKeyW(key.get(), u"C:\\user.hive", nullptr), ERROR_ALREADY_EXISTS);
  }
  // The saved key becomes the top of the hive, so its own values sit directly at "Loaded" and its
  // sub-key at "Loaded\\Inner".
  ASSERT_EQ(RegLoadKeyW(HKEY_USERS, u"Loaded", u"C:\\user.hive"), ERROR_SUCCESS);
  // The name and the file are both in use by the first load.
  EXPECT_EQ(RegLoadKeyW(HKEY_USERS, u"Loaded", u"C:\\user.hive"), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadString(HKEY_USERS, u"Loaded", u"Name"), u"saved");
  EXPECT_EQ(ReadDword(HKEY_USERS, u"Loaded\\Inner", u"Depth"), 2u);
  // The temporary handle is closed at the end of the statement, before the hive is unloaded.
  SetDword(Create(HKEY_USERS, u"Loaded").get(), u"Added", 9);
  ASSERT_EQ(RegUnLoadKeyW(HKEY_USERS, u"Loaded"), ERROR_SUCCESS);
  EXPECT_FALSE(win32::RegistryKey::Open(HKEY_USERS, u"Loaded"));

  // Loading the file under another name shows that the added value was written to the file and not
  // just kept under the old name.
  ASSERT_EQ(RegLoadKeyW(HKEY_USERS, u"Again", u"C:\\user.hive"), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_USERS, u"Again", u"Added"), 9u);
  EXPECT_EQ(RegUnLoadKeyW(HKEY_USERS, u"Again"), ERROR_SUCCESS);

  EXPECT_EQ(RegUnLoadKeyW(HKEY_USERS, u"NeverLoaded"), ERROR_INVALID_PARAMETER);
  Create(HKEY_USERS, u"Ordinary");
  EXPECT_EQ(RegUnLoadKeyW(HKEY_USERS, u"Ordinary"), ERROR_INVALID_PARAMETER);  // a key, not a hive
  EXPECT_EQ(RegLoadKeyW(HKEY_USERS, u"Missing", u"C:\\missing.hive"), ERROR_FILE_NOT_FOUND);
  // A hive cannot be loaded below the current user's key, and the name it gets must be a single
  // part without a backslash.
  EXPECT_EQ(RegLoadKeyW(HKEY_CURRENT_USER, u"X", u"C:\\user.hive"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegLoadKeyW(HKEY_USERS, u"A\\B", u"C:\\user.hive"), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ChosenCallsFail) {
  Create(HKEY_CURRENT_USER, kTestKey);
  // The 2 counts calls from here on: the first open works, the second fails with the given status
  // and the third works again.
  win32::testing::FailCall("RegOpenKeyExW", 2, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(win32::RegistryKey::Open(HKEY_CURRENT_USER, kTestKey));
  EXPECT_EQ(win32::RegistryKey::Open(HKEY_CURRENT_USER, kTestKey).status(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(win32::RegistryKey::Open(HKEY_CURRENT_USER, kTestKey));
}

TEST_F(RegistryTest, ANumberIsReadOnlyFromAWholeDword) {
  const win32::RegistryKey key = Create(HKEY_CURRENT_USER, kTestKey);
  SetDword(key.get(), u"Number", 7);
  // Stored as REG_DWORD with 2 bytes, so the type is right and the size is wrong.
  const uint8_t two[] = {1, 0};
  const uint8_t four[] = {1, 0, 0, 0};
  ASSERT_EQ(RegSetValueExW(key.get(), u"Short", 0, REG_DWORD, two, sizeof two), ERROR_SUCCESS);
  // Unlike RRF_RT_DWORD, ReadRegistryDword refuses binary data even when it is 4 bytes long.
  ASSERT_EQ(RegSetValueExW(key.get(), u"Binary", 0, REG_BINARY, four, sizeof four), ERROR_SUCCESS);
  SetString(key.get(), u"Text", u"1");
  const struct {
    const char16_t* name;
    std::optional<DWORD> value;
    LSTATUS status;
  } cases[] = {{u"Number", 7, ERROR_SUCCESS},
               {u"Short", std::nullopt, ERROR_DATATYPE_MISMATCH},
               {u"Binary", std::nullopt, ERROR_UNSUPPORTED_TYPE},
               {u"Text", std::nullopt, ERROR_UNSUPPORTED_TYPE},
               {u"Missing", std::nullopt, ERROR_FILE_NOT_FOUND}};
  // The status tells apart the four cases that all return nullopt.
  for (const auto& c : cases) {
    LSTATUS status = ERROR_SUCCESS;
    EXPECT_EQ(win32::ReadRegistryDword(HKEY_CURRENT_USER, kTestKey, c.name, &status), c.value);
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(RegistryTest, EnumerationsFailWhenTheirCallIsChosen) {
  const win32::RegistryKey key = Create(HKEY_CURRENT_USER, kTestKey);
  Create(key.get(), u"Child");
  SetDword(key.get(), u"Value", 1);
  char16_t name[64];
  DWORD length = 64;
  DWORD subKeys = 0;
  // Each function has its own count, so all three can be armed at once. Every one fails on its
  // next call and then works, which the second round of calls below confirms.
  win32::testing::FailCall("RegEnumKeyExW", 1, ERROR_ACCESS_DENIED);
  win32::testing::FailCall("RegEnumValueW", 1, ERROR_ACCESS_DENIED);
  win32::testing::FailCall("RegQueryInfoKeyW", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegEnumKeyExW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegEnumKeyExW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Child");
  // The key enumeration left 5 here, the length of "Child", and "Value" needs 6 characters with
  // its terminator.
  length = 64;
  EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 1u);
}

}  // namespace
