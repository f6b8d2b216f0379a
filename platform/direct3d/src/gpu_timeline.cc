#include "gpu_timeline.h"

namespace d3d {

GpuTimeline::GpuTimeline() : worker_([this] { Run(); }) {}

GpuTimeline::~GpuTimeline() {
  {
    const std::lock_guard lock(mutex_);
    held_ = false;
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void GpuTimeline::Submit(Work work) {
  {
    const std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
  }
  changed_.notify_all();
}

void GpuTimeline::Hold() {
  const std::lock_guard lock(mutex_);
  held_ = true;
}

void GpuTimeline::Release() {
  {
    const std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

void GpuTimeline::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return held_ || (pending_.empty() && !running_); });
}

void GpuTimeline::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return (!held_ && !pending_.empty()) || (stopping_ && pending_.empty()); });
    if (pending_.empty()) return;
    Work work = std::move(pending_.front());
    pending_.pop_front();
    running_ = true;
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace d3d
