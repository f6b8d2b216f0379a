// The interprocess mutex under the queues and surfaces, between this process and a forked one that holds it: a
// living holder keeps it, a dead one leaves it abandoned, and only the holder's process releases it.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <new>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/interprocess_condition.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>

namespace {

namespace bip = boost::interprocess;

struct SharedLock {
  bip::interprocess_mutex mutex;
  bip::interprocess_condition condition;
};

boost::posix_time::ptime After(int milliseconds) {
  return boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(milliseconds);
}

// A forked process that takes the lock when told to and holds it until it is killed.
class Holder {
 public:
  explicit Holder(SharedLock& shared) {
    if (pipe(go_) != 0 || pipe(held_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) return;
    char byte = 0;
    if (read(go_[0], &byte, 1) != 1 || !shared.mutex.timed_lock(After(5000))) _exit(1);
    if (write(held_[1], &byte, 1) != 1) _exit(1);
    for (;;) pause();
  }
  ~Holder() {
    Kill();
    Reap();
    for (int end : {go_[0], go_[1], held_[0], held_[1]}) close(end);
  }

  // Asks for the lock; Held waits until the holder has it.
  void Take() { ASSERT_EQ(write(go_[1], "g", 1), 1); }
  bool Held() {
    char byte = 0;
    return read(held_[0], &byte, 1) == 1;
  }
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  void Reap() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // Waits until the holder has ended and leaves it a zombie.
  void AwaitEnd() {
    siginfo_t info{};
    if (pid_ > 0) waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  bool Started() const { return pid_ > 0; }

 private:
  int go_[2] = {-1, -1};
  int held_[2] = {-1, -1};
  pid_t pid_ = -1;
};

class InterprocessLockTest : public ::testing::Test {
 protected:
  InterprocessLockTest() {
    memory_ = mmap(nullptr, sizeof(SharedLock), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    shared_ = new (memory_) SharedLock();
  }
  ~InterprocessLockTest() override {
    shared_->~SharedLock();
    munmap(memory_, sizeof(SharedLock));
  }

  void* memory_ = nullptr;
  SharedLock* shared_ = nullptr;
};

TEST_F(InterprocessLockTest, ALivingHolderKeepsItsLockPastAWaitersTimeOut) {
  Holder holder(*shared_);
  ASSERT_TRUE(holder.Started());
  holder.Take();
  ASSERT_TRUE(holder.Held());
  EXPECT_FALSE(shared_->mutex.timed_lock(After(100)));
  shared_->mutex.unlock();
  EXPECT_FALSE(shared_->mutex.try_lock()) << "a process that does not hold the lock released it";
}

// Reaped or not yet (a zombie), a holder that ended leaves the lock abandoned: the waiter whose time runs out says
// so, and every later attempt fails at once.
TEST_F(InterprocessLockTest, AHolderThatDiedLeavesTheLockAbandonedForGood) {
  for (const bool reaped : {true, false}) {
    SCOPED_TRACE(reaped ? "reaped" : "zombie");
    shared_->~SharedLock();
    shared_ = new (memory_) SharedLock();
    Holder holder(*shared_);
    ASSERT_TRUE(holder.Started());
    holder.Take();
    ASSERT_TRUE(holder.Held());
    holder.Kill();
    if (reaped)
      holder.Reap();
    else
      holder.AwaitEnd();

    bool abandoned = false;
    try {
      EXPECT_FALSE(shared_->mutex.timed_lock(After(100))) << "the lock of a dead holder was taken";
    } catch (const bip::interprocess_exception& e) {
      abandoned = e.get_error_code() == bip::owner_dead_error;
    }
    EXPECT_TRUE(abandoned);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(shared_->mutex.try_lock());
    EXPECT_THROW(shared_->mutex.timed_lock(After(1000)), bip::interprocess_exception);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  }
}

// A condition whose waiter cannot take its mutex back throws, and the scoped lock's destructor then unlocks a
// mutex that another process holds: that hold must stay.
TEST_F(InterprocessLockTest, AWaiterThatCannotRetakeItsMutexLeavesTheHoldersLockInPlace) {
  Holder holder(*shared_);
  ASSERT_TRUE(holder.Started());
  bool threw = false;
  try {
    bip::scoped_lock<bip::interprocess_mutex> lock(shared_->mutex);
    holder.Take();
    // The wait releases the mutex, the holder takes it, and the waiter's bounded lock afterwards times out.
    shared_->condition.timed_wait(lock, After(300));
  } catch (const bip::interprocess_exception& e) {
    threw = e.get_error_code() == bip::timeout_when_locking_error;
  }
  ASSERT_TRUE(holder.Held());
  EXPECT_TRUE(threw);
  EXPECT_FALSE(shared_->mutex.try_lock()) << "the failed waiter released the holder's lock";
}

}  // namespace
