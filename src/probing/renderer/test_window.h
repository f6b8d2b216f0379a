#pragma once
// The renderer self-check's test window: one top-level window per window description, made on a thread of its own
// that runs their message loop until the object is closed, so that the renderer library has a real window to render
// into outside any remote session. The caller's thread builds, asks and closes; the window thread alone writes the
// window map, before it signals the ready event, so the map needs no lock.

#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "win32/handles.h"
#include "win32/types.h"
#include "win32/window.h"

namespace ovn::gfx {

struct WindowDescription {
  uint32_t monitorId = 0;
  RECT monitorRect{};
  RECT windowRect{};
  uint8_t show = 0;
  uint8_t visiblePopup = 0;
};

struct WindowEntry {
  WindowDescription description;
  RECT rect{};  // as the window was made, after any adjustment
  HWND window = nullptr;
};

class TestGfxWindow {
 public:
  explicit TestGfxWindow(std::vector<WindowDescription> descriptions);
  virtual ~TestGfxWindow();
  TestGfxWindow(const TestGfxWindow&) = delete;
  TestGfxWindow& operator=(const TestGfxWindow&) = delete;

  // Ends the window thread once its windows are gone; raises the standard system error when called on that thread.
  virtual void Close();

  // The first window made for the monitor id; null when there is none.
  HWND WindowForMonitor(uint32_t monitorId) const;
  std::vector<WindowEntry> Windows() const;
  bool ShowMonitorWindow(uint32_t monitorId, int command) const;

  // Window classes registered by test windows of this process; each class name carries its number.
  static uint32_t ClassesRegistered();

 private:
  void Run(std::vector<WindowDescription> descriptions);
  bool MakeWindows(const std::string& className, const std::vector<WindowDescription>& descriptions);
  static void RunMessageLoop();
  static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  DWORD processId_ = 0;
  std::unordered_map<HWND, WindowEntry> windows_;
  std::jthread thread_;
  win32::UniqueHandle ready_;
  HINSTANCE module_ = nullptr;
  DWORD style_ = 0;
};

}  // namespace ovn::gfx
