/*
 * Sends the platform's debug text straight to standard error or into a bounded queue that is
 * printed later on request. The constructor registers the listener before it sets the trace mask;
 * text then comes in through a static callback that recovers the object from its context pointer,
 * and one mutex orders writers against the dump.
 */
#include "diagnostics.h"

#include <cstdio>

#include "trace/trace.h"
#include "win32/debug.h"

namespace host {

namespace {
constexpr size_t kKeptLines = 64;
constexpr uint32_t kAllTraceClasses = 0xFFFFFFFF;
// Without --verbose only errors are traced, so that the error text of a failed session can be shown.
constexpr uint32_t kErrorTraces = trace::DVQ_ERROR | trace::DVQ_FAILURE;
}  // namespace

Diagnostics::Diagnostics(bool verbose) : verbose_(verbose) {
  win32::SetDebugListener(&Diagnostics::Listen, this);
  win32::SetTraceMask(verbose ? kAllTraceClasses : kErrorTraces);
}

Diagnostics::~Diagnostics() {
  win32::SetTraceMask(0);
}

void Diagnostics::Listen(void* context, const char* text) {
  static_cast<Diagnostics*>(context)->Take(text);
}

void Diagnostics::Take(const char* text) {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  const std::lock_guard lock(mutex_);
  if (verbose_) {
    std::fputs(line.c_str(), stderr);
    return;
  }
  kept_.push_back(std::move(line));
  // The 65th line pushes out the oldest, so 64 remain.
  if (kept_.size() > kKeptLines) kept_.pop_front();
}

void Diagnostics::ShowKept() {
  const std::lock_guard lock(mutex_);
  for (const std::string& line : kept_) std::fputs(line.c_str(), stderr);
  kept_.clear();
}

}  // namespace host
