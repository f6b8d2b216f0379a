#pragma once
// Collects the trace lines of chosen classes for the lifetime of the object.

#include <mutex>
#include <string>
#include <vector>

#include "trace/trace.h"
#include "win32/debug.h"

namespace telemetry_testing {

class TraceLines {
 public:
  explicit TraceLines(uint32_t classes) {
    win32::SetDebugListener(&TraceLines::Receive, this);
    win32::SetTraceMask(classes);
  }
  ~TraceLines() {
    win32::SetTraceMask(0);
    win32::SetDebugListener(nullptr, nullptr);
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
  static void Receive(void* context, const char* text) {
    auto* self = static_cast<TraceLines*>(context);
    const std::lock_guard lock(self->mutex_);
    self->lines_.emplace_back(text);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace telemetry_testing
