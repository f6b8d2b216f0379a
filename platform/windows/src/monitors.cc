#include "win32/monitors.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "wide_text.h"
#include "win32/machine_testing.h"
#include "win32/window.h"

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

LONG OverlapArea(const RECT& a, const RECT& b) {
  const LONG width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const LONG height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

LONG DistanceSquared(const RECT& rect, const RECT& monitor) {
  const LONG dx = std::max({monitor.left - rect.right, rect.left - monitor.right, LONG{0}});
  const LONG dy = std::max({monitor.top - rect.bottom, rect.top - monitor.bottom, LONG{0}});
  return dx * dx + dy * dy;
}

HMONITOR FromRect(const RECT& rect, DWORD flags) {
  const auto monitors = Snapshot();
  HMONITOR best = nullptr;
  LONG bestArea = 0;
  for (const auto& monitor : monitors) {
    const LONG area = OverlapArea(rect, monitor.rect);
    if (area > bestArea) {
      bestArea = area;
      best = monitor.handle;
    }
  }
  if (best || flags == MONITOR_DEFAULTTONULL || monitors.empty()) return best;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return monitors.front().handle;
  const auto nearest = std::min_element(monitors.begin(), monitors.end(), [&](const auto& a, const auto& b) {
    return DistanceSquared(rect, a.rect) < DistanceSquared(rect, b.rect);
  });
  return nearest->handle;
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

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  RECT rect{};
  if (!GetWindowRect(window, &rect))
    return FromRect({0, 0, 0, 0}, flags == MONITOR_DEFAULTTONULL ? flags : MONITOR_DEFAULTTOPRIMARY);
  return FromRect(rect, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  return FromRect({point.x, point.y, point.x + 1, point.y + 1}, flags);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return FromRect(*rect, flags);
}

BOOL EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC callback, LPARAM data) {
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (auto& monitor : Snapshot()) {
    RECT rect = monitor.rect;
    if (clip) {
      rect = {std::max(rect.left, clip->left), std::max(rect.top, clip->top), std::min(rect.right, clip->right),
              std::min(rect.bottom, clip->bottom)};
      if (rect.left >= rect.right || rect.top >= rect.bottom) continue;
    }
    if (!callback(monitor.handle, nullptr, &rect, data)) break;
  }
  return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  const auto found = Find(monitor);
  if (!found || !info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
    SetLastError(found ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  info->rcMonitor = found->rect;
  info->rcWork = found->work;
  info->dwFlags = found->primary ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    auto* extended = reinterpret_cast<MONITORINFOEXW*>(info);
    const std::u16string_view name = std::u16string_view(found->deviceName).substr(0, CCHDEVICENAME - 1);
    win32::text::CopyTerminated(name, extended->szDevice, CCHDEVICENAME);
  }
  return TRUE;
}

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

DPI_AWARENESS_CONTEXT GetThreadDpiAwarenessContext() {
  return reinterpret_cast<DPI_AWARENESS_CONTEXT>(t_awareness);
}

}  // extern "C"
