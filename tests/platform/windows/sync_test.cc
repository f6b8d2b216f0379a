#include "win32/sync.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "win32/handles.h"
#include "win32/machine_testing.h"
#include "win32/process.h"
#include "win32/threads.h"

namespace {

class SyncTest : public ::testing::Test {
 protected:
  win32::testing::ScopedTestMachine machine_;
};

TEST_F(SyncTest, AutoResetEventsReleaseOneWaitAndManualOnesStaySignalled) {
  const win32::UniqueHandle automatic(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  const win32::UniqueHandle manual(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic.get(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual.get(), 10), WAIT_TIMEOUT);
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
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  const HANDLE bad[] = {first.get(), reinterpret_cast<HANDLE>(uintptr_t{0x7FF0})};
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SyncTest, SemaphoresCountAndRefuseTooManyReleases) {
  const win32::UniqueHandle semaphore(CreateSemaphoreW(nullptr, 1, 2, nullptr));
  EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(semaphore.get(), 2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(semaphore.get(), 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
}

TEST_F(SyncTest, MutexesAreRecursiveAndOwnedByOneThread) {
  const win32::UniqueHandle mutex(CreateMutexW(nullptr, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);  // again, by the owner
  std::thread other([&] {
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(mutex.get()));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  });
  other.join();
  EXPECT_TRUE(ReleaseMutex(mutex.get()));
  EXPECT_TRUE(ReleaseMutex(mutex.get()));
  EXPECT_FALSE(ReleaseMutex(mutex.get()));
  std::thread taker([&] {
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex.get());
  });
  taker.join();
}

TEST_F(SyncTest, NamedMutexExcludesAnotherProcessAndIsAbandonedWhenItsOwnerDies) {
  const win32::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, u"Global\\VdqxTestMutex"));
  ASSERT_TRUE(mutex);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The child takes the mutex through its own handle, says so, and dies holding it.
    const HANDLE own = CreateMutexW(nullptr, FALSE, u"Global\\VdqxTestMutex");
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    const bool taken = WaitForSingleObject(own, 1000) == WAIT_OBJECT_0;
    const char answer = existed && taken ? 'y' : 'n';
    (void)!write(ready[1], &answer, 1);
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  EXPECT_EQ(WaitForSingleObject(mutex.get(), 20), WAIT_TIMEOUT);
  // Asking for initial ownership of a mutex that exists neither waits nor takes it.
  const win32::UniqueHandle again(CreateMutexW(nullptr, TRUE, u"Global\\VdqxTestMutex"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(ReleaseMutex(again.get()));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(WaitForSingleObject(mutex.get(), 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex.get()));
  EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex.get()));
  close(ready[0]);
  close(ready[1]);
}

DWORD WINAPI CountTo(LPVOID parameter) {
  auto* count = static_cast<std::atomic<int>*>(parameter);
  for (int i = 0; i < 1000; ++i) ++*count;
  return 77;
}

TEST_F(SyncTest, ThreadsCanStartSuspendedAndGiveTheirExitCode) {
  std::atomic<int> count{0};
  DWORD id = 0;
  const win32::UniqueHandle thread(CreateThread(nullptr, 0, CountTo, &count, CREATE_SUSPENDED, &id));
  ASSERT_TRUE(thread);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(thread.get()), id);
  EXPECT_EQ(WaitForSingleObject(thread.get(), 20), WAIT_TIMEOUT);
  EXPECT_EQ(count.load(), 0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread.get(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(ResumeThread(thread.get()), 1u);
  EXPECT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(count.load(), 1000);
  EXPECT_TRUE(GetExitCodeThread(thread.get(), &code));
  EXPECT_EQ(code, 77u);
}

TEST_F(SyncTest, LocksExclude) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  SRWLOCK lock = SRWLOCK_INIT;
  long guarded = 0, shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&section);
        EnterCriticalSection(&section);  // recursive
        ++guarded;
        LeaveCriticalSection(&section);
        LeaveCriticalSection(&section);
        AcquireSRWLockExclusive(&lock);
        ++shared;
        ReleaseSRWLockExclusive(&lock);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  DeleteCriticalSection(&section);
  EXPECT_EQ(guarded, 40000);
  EXPECT_EQ(shared, 40000);
  AcquireSRWLockShared(&lock);
  AcquireSRWLockShared(&lock);
  EXPECT_FALSE(TryAcquireSRWLockExclusive(&lock));
  ReleaseSRWLockShared(&lock);
  ReleaseSRWLockShared(&lock);
  EXPECT_TRUE(TryAcquireSRWLockExclusive(&lock));
  ReleaseSRWLockExclusive(&lock);
}

TEST_F(SyncTest, ChosenWaitsFail) {
  const win32::UniqueHandle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  win32::testing::FailEveryCall("WaitForSingleObject", ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_FAILED);
  win32::testing::ClearFailures();
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
}

}  // namespace
