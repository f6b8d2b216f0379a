#include "win32/monitors.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "win32/machine_testing.h"

namespace win32::detail {
namespace {

constexpr uintptr_t kFirstMonitorValue = 0x10001;

struct MonitorState {
  std::mutex lock;
  std::vector<MonitorDescription> monitors{MonitorDescription{}};  // the default machine: one monitor
};

MonitorState& State() {
  static auto* state = new MonitorState;
  return *state;
}

HMONITOR HandleAt(size_t index) {
  return reinterpret_cast<HMONITOR>(kFirstMonitorValue + index);
}

std::vector<MonitorDescription> Snapshot() {
  MonitorState& state = State();
  const std::lock_guard guard(state.lock);
  std::vector<MonitorDescription> monitors = state.monitors;
  for (size_t i = 0; i < monitors.size(); ++i) monitors[i].handle = HandleAt(i);
  return monitors;
}

std::optional<MonitorDescription> Find(HMONITOR monitor) {
  for (const auto& description : Snapshot()) {
    if (description.handle == monitor) return description;
  }
  return std::nullopt;
}

// The awareness as its value, so that the thread-local needs no dynamic initialisation; -1 is "unaware".
thread_local intptr_t t_awareness = -1;

}  // namespace
}  // namespace win32::detail

using namespace win32::detail;

namespace win32 {

std::vector<MonitorDescription> MachineMonitors() {
  return Snapshot();
}

namespace testing {

void SetMonitors(std::vector<MonitorDescription> monitors) {
  // The primary monitor comes first, as Windows lists it.
  const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const auto& m) { return m.primary; });
  if (primary != monitors.end()) std::rotate(monitors.begin(), primary, primary + 1);
  for (size_t i = 0; i < monitors.size(); ++i) monitors[i].primary = i == 0;
  MonitorState& state = State();
  const std::lock_guard guard(state.lock);
  state.monitors = std::move(monitors);
}

}  // namespace testing
}  // namespace win32

extern "C" {

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY) {
  const auto found = Find(monitor);
  if (!found || !dpiX || !dpiY || type > MDT_RAW_DPI) return E_INVALIDARG;
  *dpiX = *dpiY = found->dpi;
  return S_OK;
}

DPI_AWARENESS_CONTEXT SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
  const bool known = context == DPI_AWARENESS_CONTEXT_UNAWARE || context == DPI_AWARENESS_CONTEXT_SYSTEM_AWARE ||
                     context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE ||
                     context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2;
  if (!known) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<DPI_AWARENESS_CONTEXT>(std::exchange(t_awareness, reinterpret_cast<intptr_t>(context)));
}

}  // extern "C"
