#pragma once
// The engine's timers: periodic callbacks run on one thread of their own, in the order they fall due. A timer that
// is destroyed is never called again once destroy has returned, unless destroy is called from its own callback.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "engine/clock.h"
#include "engine/helper_libraries.h"

namespace engine {

class TimerService {
 public:
  explicit TimerService(Clock& clock);
  ~TimerService();

  TimerHandle Create(uint32_t periodMs, void* context, TimerCallback callback);
  bool Destroy(TimerHandle handle);
  bool Enable(TimerHandle handle, bool enable);
  bool SetPeriod(TimerHandle handle, uint32_t periodMs);
  size_t Alive() const;

 private:
  struct Timer {
    uint32_t periodMs = 0;
    bool enabled = true;
    void* context = nullptr;
    TimerCallback callback = nullptr;
    uint64_t due = 0;
  };

  void Run();
  void ClockChanged();
  bool SomethingDue() const;
  void Schedule(Timer& timer) const;

  Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable settled_;
  std::map<uintptr_t, Timer> timers_;
  uintptr_t nextId_ = 1;
  uintptr_t running_ = 0;  // the timer whose callback runs now
  bool waiting_ = false;   // the thread waits with nothing due
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace engine
