/*
 * Checks events and the waits on them, mostly with a timeout of 0 so that a wait simply asks for
 * the state. A successful wait uses up an automatic event and leaves a manual one signalled, so
 * the order of the waits is part of each test.
 */
#include "win32/sync.h"

#include <gtest/gtest.h>

#include <thread>

#include "win32/handles.h"
#include "win32/machine_testing.h"

namespace {

class SyncTest : public ::testing::Test {
 protected:
  win32::testing::ScopedTestMachine machine_;
};

TEST_F(SyncTest, AutoResetEventsReleaseOneWaitAndManualOnesStaySignalled) {
  // Automatic and signalled from the start, so the first wait takes the signal and the second
  // times out.
  const win32::UniqueHandle automatic(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  const win32::UniqueHandle manual(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual.get(), 10), WAIT_TIMEOUT);
  // Whether the event is set before or during the endless wait makes no difference, since a manual
  // event stays signalled.
  std::thread setter([&] { SetEvent(manual.get()); });
  EXPECT_EQ(WaitForSingleObject(manual.get(), INFINITE), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_OBJECT_0);
  ResetEvent(manual.get());
  EXPECT_EQ(WaitForSingleObject(manual.get(), 0), WAIT_TIMEOUT);
}

TEST_F(SyncTest, WaitForAllTakesEverythingOrNothing) {
  const win32::UniqueHandle first(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  const win32::UniqueHandle second(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  const HANDLE both[] = {first.get(), second.get()};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(first.get(), 0), WAIT_OBJECT_0);  // the failed wait left it signalled
  SetEvent(first.get());
  SetEvent(second.get());
  // With both signalled, a wait for any reports the lowest index and resets that event alone. The
  // next wait therefore finds index 1, and the third finds nothing.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  const HANDLE bad[] = {first.get(), reinterpret_cast<HANDLE>(uintptr_t{0x7FF0})};
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SyncTest, ChosenWaitsFail) {
  const win32::UniqueHandle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  // The event is manual and signalled, so a real wait would succeed; the failure comes from this
  // setting and lasts until it is cleared.
  win32::testing::FailEveryCall("WaitForSingleObject", ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_FAILED);
  win32::testing::ClearFailures();
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
}

}  // namespace
