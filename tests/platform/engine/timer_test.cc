/*
 * Runs timers of a TimerService against a clock, with callbacks that count their calls through the
 * context pointer. On a ManualClock the callbacks have run by the time Advance returns, so the
 * counts are exact. The last test uses a SteadyClock, where time passes by itself and the test
 * waits until enough ticks have come.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "timer_service.h"

namespace engine {
namespace {

// The count is atomic because on the steady clock it can rise while the test is reading it.
struct Ticks {
  std::atomic<int> count{0};
};

void Tick(void* context) {
  ++static_cast<Ticks*>(context)->count;
}

TEST(TimerTest, RunsEnabledTimersWhenTheClockReachesThem) {
  ManualClock clock;
  TimerService timers(clock);
  Ticks fast, slow;
  TimerHandle a = timers.Create(10, &fast, Tick);
  TimerHandle b = timers.Create(25, &slow, Tick);
  clock.Advance(9);
  EXPECT_EQ(fast.count, 0);
  clock.Advance(1);
  EXPECT_EQ(fast.count, 1);
  // One step from 10 to 25 passes the second period of the fast timer at 20 and the first of the
  // slow one at 25.
  clock.Advance(15);
  EXPECT_EQ(fast.count, 2);
  EXPECT_EQ(slow.count, 1);
  EXPECT_TRUE(timers.Destroy(a));
  EXPECT_TRUE(timers.Destroy(b));
  EXPECT_EQ(timers.Alive(), 0u);
}

TEST(TimerTest, DisabledAndDestroyedTimersStayQuiet) {
  ManualClock clock;
  TimerService timers(clock);
  Ticks ticks;
  TimerHandle timer = timers.Create(10000, &ticks, Tick);
  ASSERT_TRUE(timers.Enable(timer, false));
  ASSERT_TRUE(timers.SetPeriod(timer, 5));
  clock.Advance(100);
  EXPECT_EQ(ticks.count, 0);
  ASSERT_TRUE(timers.Enable(timer, true));
  // Periods that passed while the timer was disabled are not made up: 5 after enabling there is
  // one tick.
  clock.Advance(5);
  EXPECT_EQ(ticks.count, 1);
  ASSERT_TRUE(timers.Destroy(timer));
  clock.Advance(100);
  EXPECT_EQ(ticks.count, 1);
  EXPECT_FALSE(timers.Destroy(timer));
  EXPECT_FALSE(timers.Enable(timer, true));
}

struct SelfDestroying {
  TimerService* timers = nullptr;
  TimerHandle handle = nullptr;
  std::atomic<int> calls{0};
};

void DestroyItself(void* context) {
  auto* self = static_cast<SelfDestroying*>(context);
  ++self->calls;
  self->timers->Destroy(self->handle);
}

TEST(TimerTest, ACallbackMayDestroyItsOwnTimer) {
  ManualClock clock;
  TimerService timers(clock);
  SelfDestroying self;
  self.timers = &timers;
  self.handle = timers.Create(10, &self, DestroyItself);
  // Five periods pass in this step, but the first call destroys the timer and no other follows.
  clock.Advance(50);
  EXPECT_EQ(self.calls, 1);
  EXPECT_EQ(timers.Alive(), 0u);
}

TEST(TimerTest, SteadyClockTimersRunOnTheirOwn) {
  SteadyClock clock;
  TimerService timers(clock);
  Ticks ticks;
  TimerHandle timer = timers.Create(1, &ticks, Tick);
  while (ticks.count < 3) clock.Sleep(1);
  // ticks is destroyed before timers, so the timer has to end here or a late callback would write
  // to a dead counter.
  EXPECT_TRUE(timers.Destroy(timer));
}

}  // namespace
}  // namespace engine
