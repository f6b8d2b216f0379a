/*
 * Checks the facts a program can ask of the machine: Windows version, monitors with their DPI, and
 * the performance counter. Tests replace the version or the monitors through the testing functions
 * and then query them through the Windows calls, so setting comes before asking. The fixture holds
 * the machine for one test.
 */
#include "win32/version.h"

#include <gtest/gtest.h>

#include "win32/machine_testing.h"
#include "win32/monitors.h"
#include "win32/time.h"
#include "win32/window.h"

namespace {

class MachineFactsTest : public ::testing::Test {
 protected:
  win32::testing::ScopedTestMachine machine_;
};

TEST_F(MachineFactsTest, ANewMachineIsACurrentWindows11AndATestCanMakeItOlder) {
  RTL_OSVERSIONINFOW info{};
  // The size tells the call which structure it was given, so it is set before every query.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_EQ(RtlGetVersion(&info), STATUS_SUCCESS);
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_GE(info.dwBuildNumber, 22000u);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);

  win32::testing::SetWindowsVersion({6, 3, 9600, 0, u"", u"Windows 8.1 Pro", VER_NT_WORKSTATION});
  OSVERSIONINFOEXW extended{};
  // The size of the extended structure: 20 bytes of numbers, 256 for the 128 characters of text
  // and 8 for the fields after it.
  extended.dwOSVersionInfoSize = 284;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&extended)));
  EXPECT_EQ(extended.dwMajorVersion, 6u);
  EXPECT_EQ(extended.dwMinorVersion, 3u);
  EXPECT_EQ(extended.dwBuildNumber, 9600u);
  EXPECT_EQ(extended.wProductType, VER_NT_WORKSTATION);

  OSVERSIONINFOW bad{};
  // Matches neither the plain structure of 276 bytes nor the extended one of 284.
  bad.dwOSVersionInfoSize = 100;
  EXPECT_EQ(RtlGetVersion(&bad), STATUS_INVALID_PARAMETER);
}

TEST_F(MachineFactsTest, VerifyVersionInfoComparesMajorAndMinorTogether) {
  win32::testing::SetWindowsVersion({6, 3, 9600, 0, u"", u"Windows 8.1", VER_NT_WORKSTATION});
  struct Case {
    DWORD major, minor;
    BYTE condition;
    bool expected;
  };
  // The machine's 6.3 stands on the left of each comparison. Against 5.9 it is greater although 3
  // is less than 9, and against 7.0 it is not, although 3 is more than 0. Comparing the two fields
  // separately would get these wrong.
  const Case cases[] = {
      {6, 3, VER_EQUAL, true},   {6, 2, VER_EQUAL, false},         {6, 2, VER_GREATER_EQUAL, true},
      {5, 9, VER_GREATER, true}, {7, 0, VER_GREATER_EQUAL, false}, {10, 0, VER_LESS, true},
  };
  for (const Case& c : cases) {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = c.major;
    wanted.dwMinorVersion = c.minor;
    // The mask is built up in steps: each call adds the condition for one field and keeps those
    // already in it.
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, c.condition);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, c.condition);
    EXPECT_EQ(VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, mask) == TRUE, c.expected)
        << c.major << "." << c.minor << " condition " << int{c.condition};
  }
}

TEST_F(MachineFactsTest, MonitorsAndTheirDpiAreWhatTheTestSet) {
  win32::MonitorDescription left, right;
  // Lies to the left of the primary monitor, whose corner is the origin, so its x coordinates are
  // negative.
  left.rect = {-1280, 0, 0, 1024};
  left.dpi = 120;
  left.primary = false;
  right.rect = {0, 0, 2560, 1440};
  right.dpi = 144;
  right.primary = true;
  // The primary is passed second, which makes the order checked below a result of sorting.
  win32::testing::SetMonitors({left, right});

  const auto monitors = win32::MachineMonitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0].rect.right, 2560);  // the primary comes first
  UINT dpiX = 0, dpiY = 0;
  EXPECT_EQ(GetDpiForMonitor(monitors[1].handle, MDT_EFFECTIVE_DPI, &dpiX, &dpiY), S_OK);
  EXPECT_EQ(dpiX, 120u);
  EXPECT_EQ(GetDpiForMonitor(nullptr, MDT_EFFECTIVE_DPI, &dpiX, &dpiY), E_INVALIDARG);
  // Each call returns the context it replaces, so the next line also proves that this one took
  // effect.
  EXPECT_EQ(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2), DPI_AWARENESS_CONTEXT_UNAWARE);
  EXPECT_EQ(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  EXPECT_EQ(SetThreadDpiAwarenessContext(reinterpret_cast<DPI_AWARENESS_CONTEXT>(intptr_t{-77})), nullptr);
  SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE);
}

TEST_F(MachineFactsTest, ThePerformanceCounterCountsNanosecondsForward) {
  LARGE_INTEGER frequency{}, first{}, second{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&first);
  QueryPerformanceCounter(&second);
  // A billion ticks a second makes one tick a nanosecond.
  EXPECT_EQ(frequency.QuadPart, 1000000000);
  // Equal readings are allowed, as both may fall within the same tick.
  EXPECT_GE(second.QuadPart, first.QuadPart);
}

}  // namespace
