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

class UtilityTest : public ::testing::Test {
 protected:
  UtilityTest() { win32::SetDebugListener(&UtilityTest::Collect, this); }
  ~UtilityTest() override { win32::SetDebugListener(nullptr, nullptr); }

  std::vector<std::string> Lines() {
    const std::lock_guard guard(lock_);
    return lines_;
  }
  bool Logged(const std::string& line) {
    for (const std::string& each : Lines())
      if (each == line) return true;
    return false;
  }

 private:
  static void Collect(void* context, const char* text) {
    auto* test = static_cast<UtilityTest*>(context);
    const std::lock_guard guard(test->lock_);
    test->lines_.emplace_back(text);
  }

  win32::testing::ScopedTestMachine machine_;
  win32::testing::IdentityFactsScope identity_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};
