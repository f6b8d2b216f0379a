#pragma once
// The engine's time: milliseconds since the clock was made. The steady clock follows the machine; a manual clock
// moves only when a test advances it, and an engine sleep on it advances it instead of waiting.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowMs() const = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  // Waits until NowMs() reaches deadline or wake is called; answers at once when the time has come.
  virtual void WaitUntil(uint64_t deadline, std::unique_lock<std::mutex>& lock, std::condition_variable& wake) = 0;
  // Called with every time change, so that whoever waits for a deadline looks again.
  void OnChange(std::function<void()> listener);

 protected:
  void Changed();

 private:
  std::mutex listenerMutex_;
  std::function<void()> listener_;
};

class SteadyClock final : public Clock {
 public:
  SteadyClock();
  uint64_t NowMs() const override;
  void Sleep(uint32_t milliseconds) override;
  void WaitUntil(uint64_t deadline, std::unique_lock<std::mutex>& lock, std::condition_variable& wake) override;

 private:
  int64_t startNs_;
};

class ManualClock final : public Clock {
 public:
  uint64_t NowMs() const override { return nowMs_.load(); }
  void Sleep(uint32_t milliseconds) override { Advance(milliseconds); }
  void WaitUntil(uint64_t deadline, std::unique_lock<std::mutex>& lock, std::condition_variable& wake) override;
  // Moves time on; timers that fall due run before this returns.
  void Advance(uint64_t milliseconds);

 private:
  std::atomic<uint64_t> nowMs_{0};
};

}  // namespace engine
