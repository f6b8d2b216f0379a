#pragma once
// A session for the telemetry updater: an engine monitor layout, a real window of the machine, and answers that the
// test sets. Thread-safe, since the updater asks from its own thread.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/byte_writer.h"
#include "telemetry/telemetry_session.h"
#include "win32/window.h"

namespace telemetry_testing {

struct LayoutMonitor {
  int32_t x, y;
  uint32_t width, height;
  uint16_t firstDpi, secondDpi;
};

class FakeSession final : public ovn::gfx::telemetry::TelemetrySession {
 public:
  FakeSession() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"TelemetryTestSession";
    RegisterClassExW(&windowClass);
  }
  ~FakeSession() override {
    if (window_) DestroyWindow(window_);
  }

  void MakeWindow(RECT rect) {
    window_ = CreateWindowExW(0, u"TelemetryTestSession", u"session", WS_POPUP, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
  }
  void SetLayout(std::vector<LayoutMonitor> monitors, uint32_t scaling = 0) {
    const std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
    scaling_ = scaling;
  }
  void SetVersion(std::optional<std::string> version) {
    const std::lock_guard lock(mutex_);
    version_ = std::move(version);
  }
  std::atomic<bool> dpiAware{true};
  std::atomic<uint16_t> superResolution{0};
  std::atomic<bool> seamless{false};
  std::atomic<int> runs{0};

  void QueryMonitorLayout(ovn::gfx::telemetry::EngineMonitorLayoutRecord& record) override {
    ++runs;
    const std::lock_guard lock(mutex_);
    base::ByteWriter writer;
    writer.U32(static_cast<uint32_t>(monitors_.size())).U16(0).Zeros(2).U32(scaling_).Zeros(8);
    for (const LayoutMonitor& monitor : monitors_) {
      writer.I32(monitor.x).I32(monitor.y).U32(monitor.width).U32(monitor.height).Zeros(66 - 16);
      writer.U16(monitor.firstDpi).U16(monitor.secondDpi).Zeros(72 - 70);
    }
    std::copy_n(writer.Data().begin(), std::min(writer.Size(), record.size()), record.begin());
  }
  HWND SessionWindow() override { return window_; }
  std::optional<std::string> GraphicsFrameworkVersion() override {
    inRun = true;
    while (holdRun) std::this_thread::yield();
    const std::lock_guard lock(mutex_);
    return version_;
  }
  // While set, a run waits inside the session.
  std::atomic<bool> holdRun{false};
  std::atomic<bool> inRun{false};
  bool IsDpiAware() override { return dpiAware; }
  uint16_t SuperResolutionMode() override { return superResolution; }
  bool IsSeamless() override { return seamless; }

 private:
  std::mutex mutex_;
  std::vector<LayoutMonitor> monitors_;
  uint32_t scaling_ = 0;
  std::optional<std::string> version_;
  HWND window_ = nullptr;
};

}  // namespace telemetry_testing
