#pragma once
// The fixture every utility test starts from: a machine of its own, identity facts reset, and the debug-output lines
// that the code under test wrote.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "win32/debug.h"
#include "win32/identity_testing.h"
#include "win32/machine_testing.h"
#include "win32/registry.h"

class UtilityTest : public ::testing::Test {
 protected:
  // The listener is set once for the process and kept; each test collects while it runs.
  UtilityTest() {
    static const bool installed = (win32::SetDebugListener(&UtilityTest::Collect, nullptr), true);
    (void)installed;
    const std::lock_guard guard(Lock());
    current_ = this;
  }
  ~UtilityTest() override {
    const std::lock_guard guard(Lock());
    current_ = nullptr;
  }

  // Values written straight into the machine's registry.
  static void SetString(HKEY root, const std::u16string& key, const std::u16string& name, const std::u16string& text,
                        REGSAM view = 0) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(opened);
  }
  static void SetDword(HKEY root, const std::u16string& key, const std::u16string& name, DWORD value, REGSAM view = 0) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(opened, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(opened);
  }

  std::vector<std::string> Lines() {
    const std::lock_guard guard(Lock());
    return lines_;
  }
  bool Logged(const std::string& line) {
    for (const std::string& each : Lines())
      if (each == line) return true;
    return false;
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static void Collect(void*, const char* text) {
    const std::lock_guard guard(Lock());
    if (current_) current_->lines_.emplace_back(text);
  }
  static inline UtilityTest* current_ = nullptr;

  win32::testing::ScopedTestMachine machine_;
  win32::testing::IdentityFactsScope identity_;
  std::vector<std::string> lines_;
};
