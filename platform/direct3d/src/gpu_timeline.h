#pragma once
// The GPU side of one Direct3D 12 command queue or Direct3D 11 immediate context: work submitted to it runs later,
// in order, on a worker thread of its own. A test can hold the worker back. The mutex guards the pending work and
// the hold; the work itself runs without it.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace d3d {

class GpuTimeline {
 public:
  using Work = std::function<void()>;

  GpuTimeline();
  // Runs what is pending (a hold is lifted), then stops the worker.
  ~GpuTimeline();
  GpuTimeline(const GpuTimeline&) = delete;
  GpuTimeline& operator=(const GpuTimeline&) = delete;

  void Submit(Work work);
  // Runs the work at once on the calling thread when nothing is pending, running or held, as it would run next
  // anyway; later submissions wait until it is done. False, without running it, otherwise.
  template <typename Callable>
  bool RunIfIdle(Callable&& work) {
    const std::lock_guard lock(mutex_);
    if (held_ || running_ || !pending_.empty()) return false;
    work();
    return true;
  }
  void Hold();
  void Release();
  // Returns once everything submitted before the call has run (a held timeline is not waited for).
  void Drain();
  // True while the timeline is being destroyed: GPU waits inside work give up then.
  bool Stopping() const { return stopping_; }

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Work> pending_;
  bool held_ = false;
  bool running_ = false;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

}  // namespace d3d
