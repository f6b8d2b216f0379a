#pragma once
// Collects the trace lines of chosen classes for the lifetime of the object. The process has one listener, set once
// (the stand-in keeps every listener it was given), which hands lines to the collector of the moment.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "trace/trace.h"
#include "win32/debug.h"

namespace telemetry_testing {

class TraceLines {
 public:
  explicit TraceLines(uint32_t classes) {
    static const bool listening = [] {
      win32::SetDebugListener(&TraceLines::Receive, nullptr);
      return true;
    }();
    static_cast<void>(listening);
    Current().store(this);
    trace::StartTracing();
    win32::SetTraceMask(classes);
  }
  ~TraceLines() {
    win32::SetTraceMask(0);
    trace::StopTracing();
    Current().store(nullptr);
  }
  TraceLines(const TraceLines&) = delete;
  TraceLines& operator=(const TraceLines&) = delete;

  std::vector<std::string> Lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }
  size_t CountContaining(const std::string& text) const {
    size_t count = 0;
    for (const std::string& line : Lines()) count += line.find(text) != std::string::npos;
    return count;
  }

 private:
  static std::atomic<TraceLines*>& Current() {
    static std::atomic<TraceLines*> current{nullptr};
    return current;
  }
  static void Receive(void*, const char* text) {
    TraceLines* const self = Current().load();
    if (!self) return;
    const std::lock_guard lock(self->mutex_);
    self->lines_.emplace_back(text);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace telemetry_testing
