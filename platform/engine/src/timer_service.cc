#include "timer_service.h"

namespace engine {

namespace {
// A period of 0 would fire without end; the engine runs it as often as one a millisecond.
constexpr uint32_t kShortestPeriodMs = 1;
}  // namespace

TimerService::TimerService(Clock& clock) : clock_(clock) {
  clock_.OnChange([this] { ClockChanged(); });
  thread_ = std::thread([this] { Run(); });
}

TimerService::~TimerService() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  clock_.OnChange(nullptr);
}

void TimerService::Schedule(Timer& timer) const {
  timer.due = clock_.NowMs() + std::max(timer.periodMs, kShortestPeriodMs);
}

TimerHandle TimerService::Create(uint32_t periodMs, void* context, TimerCallback callback) {
  const std::lock_guard lock(mutex_);
  const uintptr_t id = nextId_++;
  Timer& timer = timers_[id];
  timer.periodMs = periodMs;
  timer.context = context;
  timer.callback = callback;
  Schedule(timer);
  wake_.notify_all();
  return reinterpret_cast<TimerHandle>(id);
}

bool TimerService::Destroy(TimerHandle handle) {
  const auto id = reinterpret_cast<uintptr_t>(handle);
  std::unique_lock lock(mutex_);
  if (timers_.erase(id) == 0) return false;
  // Wait for a callback that runs now, unless it is the one destroying its own timer.
  if (std::this_thread::get_id() != thread_.get_id()) settled_.wait(lock, [&] { return running_ != id; });
  return true;
}

bool TimerService::Enable(TimerHandle handle, bool enable) {
  const std::lock_guard lock(mutex_);
  const auto found = timers_.find(reinterpret_cast<uintptr_t>(handle));
  if (found == timers_.end()) return false;
  if (enable && !found->second.enabled) Schedule(found->second);
  found->second.enabled = enable;
  wake_.notify_all();
  return true;
}

bool TimerService::SetPeriod(TimerHandle handle, uint32_t periodMs) {
  const std::lock_guard lock(mutex_);
  const auto found = timers_.find(reinterpret_cast<uintptr_t>(handle));
  if (found == timers_.end()) return false;
  found->second.periodMs = periodMs;
  Schedule(found->second);
  wake_.notify_all();
  return true;
}

size_t TimerService::Alive() const {
  const std::lock_guard lock(mutex_);
  return timers_.size();
}

bool TimerService::SomethingDue() const {
  const uint64_t now = clock_.NowMs();
  for (const auto& [id, timer] : timers_)
    if (timer.enabled && timer.due <= now) return true;
  return false;
}

void TimerService::ClockChanged() {
  std::unique_lock lock(mutex_);
  wake_.notify_all();
  // A moved clock runs what fell due before the mover goes on, unless the mover is a timer callback itself.
  if (std::this_thread::get_id() == thread_.get_id()) return;
  settled_.wait(lock, [&] { return stopping_ || (waiting_ && running_ == 0 && !SomethingDue()); });
}

void TimerService::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    uint64_t earliest = UINT64_MAX;
    uintptr_t dueId = 0;
    for (const auto& [id, timer] : timers_) {
      if (!timer.enabled || timer.due >= earliest) continue;
      earliest = timer.due;
      dueId = id;
    }
    if (dueId != 0 && earliest <= clock_.NowMs()) {
      Timer& timer = timers_[dueId];
      timer.due += std::max(timer.periodMs, kShortestPeriodMs);
      if (timer.due <= clock_.NowMs()) Schedule(timer);
      const TimerCallback callback = timer.callback;
      void* const context = timer.context;
      running_ = dueId;
      waiting_ = false;
      lock.unlock();
      callback(context);
      lock.lock();
      running_ = 0;
      settled_.notify_all();
      continue;
    }
    waiting_ = true;
    settled_.notify_all();
    clock_.WaitUntil(earliest, lock, wake_);
    waiting_ = false;
  }
  waiting_ = true;
  settled_.notify_all();
}

}  // namespace engine
