#include "probing/renderer/test_window.h"

#include <atomic>
#include <system_error>

#include "trace/trace.h"
#include "win32/loader.h"
#include "win32/process.h"
#include "win32/sync.h"

namespace ovn::gfx {
namespace {

constexpr char kClassNamePrefix[] = "GfxRenderWindowClass";
constexpr char kWindowNamePrefix[] = "GfxRenderWindow";
constexpr DWORD kReadyWaitMs = 10'000;
constexpr int kOffset = 100;
constexpr DWORD kOverlappedVisible = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
constexpr int kWindowDataBytes = sizeof(LONG_PTR);
constexpr int kOwnerIndex = 0;
constexpr LRESULT kHandled = TRUE;

std::atomic<uint32_t> classesRegistered{0};

std::string Numbered(const char* prefix, DWORD processId, uint32_t number) {
  return std::string(prefix) + "_" + std::to_string(processId) + "_" + std::to_string(number);
}

// The style of a description's window, and the rectangle it is made with.
DWORD PlaceWindow(const WindowDescription& description, DWORD style, RECT& rect) {
  rect = description.monitorRect;
  if (description.visiblePopup) return WS_POPUP | WS_VISIBLE;
  if (!description.show) return WS_POPUP;
  AdjustWindowRect(&rect, style, FALSE);
  if (rect.left < kOffset || rect.top < kOffset) OffsetRect(&rect, kOffset, kOffset);
  return style;
}

}  // namespace

TestGfxWindow::TestGfxWindow(std::vector<WindowDescription> descriptions)
    : processId_(GetCurrentProcessId()), module_(GetModuleHandleA(nullptr)), style_(kOverlappedVisible) {
  if (!module_) return;
  ready_.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  try {
    thread_ = std::jthread([this, copied = std::move(descriptions)]() mutable { Run(std::move(copied)); });
  } catch (const std::system_error&) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  const DWORD waited = WaitForSingleObject(ready_.get(), kReadyWaitMs);
  if (waited != WAIT_OBJECT_0) DVQ_TRACE(DVQ_ERROR, "TestGfxWindow: the windows were not ready (%u)", waited);
}

TestGfxWindow::~TestGfxWindow() {
  try {
    TestGfxWindow::Close();
  } catch (const std::system_error& error) {
    DVQ_TRACE(DVQ_ERROR, "TestGfxWindow: %s", error.what());
    if (thread_.joinable()) thread_.detach();
  }
}

void TestGfxWindow::Close() {
  if (!windows_.empty()) PostMessageA(windows_.begin()->first, WM_CLOSE, 0, 0);
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    thread_.join();
  }
  ready_.reset();
  windows_.clear();
}

HWND TestGfxWindow::WindowForMonitor(uint32_t monitorId) const {
  for (const auto& [window, entry] : windows_)
    if (entry.description.monitorId == monitorId) return window;
  return nullptr;
}

std::vector<WindowEntry> TestGfxWindow::Windows() const {
  std::vector<WindowEntry> entries;
  for (const auto& [window, entry] : windows_) entries.push_back(entry);
  return entries;
}

bool TestGfxWindow::ShowMonitorWindow(uint32_t monitorId, int command) const {
  const HWND window = WindowForMonitor(monitorId);
  if (!window) return false;
  ShowWindow(window, command);
  return true;
}

uint32_t TestGfxWindow::ClassesRegistered() {
  return classesRegistered.load();
}

void TestGfxWindow::Run(std::vector<WindowDescription> descriptions) {
  const std::string className = Numbered(kClassNamePrefix, processId_, ++classesRegistered);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.cbWndExtra = kWindowDataBytes;
  windowClass.hInstance = module_;
  windowClass.lpszClassName = className.c_str();
  if (!RegisterClassExA(&windowClass)) {
    DVQ_TRACE(DVQ_ERROR, "TestGfxWindow::Run: the window class cannot be registered (%u)", GetLastError());
    // Told at once, so that the constructor does not wait for windows that will never come.
    SetEvent(ready_.get());
    return;
  }
  const bool allMade = MakeWindows(className, descriptions);
  SetEvent(ready_.get());
  // Without a window nothing could ever end the loop, so an empty set has none.
  if (allMade && !windows_.empty()) {
    DVQ_TRACE(DVQ_INFO, "TestGfxWindow::Run: %zu windows made", windows_.size());
    RunMessageLoop();
  }
  for (const auto& [window, entry] : windows_) DestroyWindow(window);
  UnregisterClassA(className.c_str(), module_);
  DVQ_TRACE(DVQ_INFO, "TestGfxWindow::Run: the windows are gone");
}

bool TestGfxWindow::MakeWindows(const std::string& className, const std::vector<WindowDescription>& descriptions) {
  for (const WindowDescription& description : descriptions) {
    RECT rect{};
    const DWORD style = PlaceWindow(description, style_, rect);
    const std::string name = Numbered(kWindowNamePrefix, processId_, description.monitorId);
    const HWND window =
        CreateWindowExA(0, className.c_str(), name.c_str(), style, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, nullptr, nullptr, module_, this);
    if (!window) {
      DVQ_TRACE(DVQ_ERROR, "TestGfxWindow::Run: the window cannot be made (%u)", GetLastError());
      return false;
    }
    ShowWindow(window, description.show ? SW_SHOWNORMAL : SW_HIDE);
    windows_[window] = {description, rect, window};
  }
  return true;
}

void TestGfxWindow::RunMessageLoop() {
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) return;
    if (got == -1) {
      DVQ_TRACE(DVQ_ERROR, "TestGfxWindow::Run: the message loop failed (%u)", GetLastError());
      return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

LRESULT TestGfxWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(window, kOwnerIndex, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_CLOSE:
      PostQuitMessage(0);
      break;
    case WM_SIZING: {
      auto* owner = reinterpret_cast<TestGfxWindow*>(GetWindowLongPtrA(window, kOwnerIndex));
      if (!owner || !lParam) break;
      // The window keeps the size it was made with.
      WindowEntry& entry = owner->windows_[window];
      *reinterpret_cast<RECT*>(lParam) = entry.rect;
      return kHandled;
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace ovn::gfx
