/*
 * Keeps windows, classes, message queues and device contexts in memory and implements the window
 * calls on them, with no real screen behind. All state sits in one WindowState under one lock,
 * which is released before a window procedure is called, since procedures call back into these
 * functions. Posted messages wait in the owning thread's queue until ReceiveMessage takes them;
 * messages sent across threads go into a separate list that the target thread runs while it
 * receives or itself waits for an answer. Host windows are known only by handle and rectangle and
 * have no procedure, queue or pixels here.
 */
#include "win32/window.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "injected_failure.h"
#include "wide_text.h"
#include "win32/process.h"
#include "win32/threads.h"
#include "win32/time.h"

namespace win32::detail {
namespace {

constexpr ATOM kFirstClassAtom = 0xC000;
constexpr uintptr_t kFirstWindowValue = 0x10010;
constexpr uintptr_t kWindowValueStep = 0x10;
constexpr uintptr_t kFirstDeviceContext = 0x20010;
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
constexpr size_t kBytesPerPixel = 4;
// As a filter, this handle selects only messages that belong to no window.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// Shared by the class table and by its windows. The ansi flag records which registration call was
// used and decides the form of the creation parameters.
struct WindowClass {
  std::u16string name;
  WNDPROC procedure = nullptr;
  int extraBytes = 0;
  HINSTANCE instance = nullptr;
  ATOM atom = 0;
  bool ansi = false;
  // Counts live windows; Create raises it, DestroyWindow lowers it, and Unregister refuses while
  // it is above 0.
  unsigned windows = 0;
};

// Held through shared pointers, so a lookup result stays usable after DestroyWindow has removed
// the window from the table.
struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  // Starts as the class's procedure; SetLong can replace it for this window alone.
  WNDPROC procedure = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};
  SIZE client{};
  bool visible = false;
  DWORD threadId = 0;
  LONG_PTR userData = 0;
  // The class's extra bytes, zeroed at creation and reached through GetLong and SetLong by byte
  // offset.
  std::vector<uint8_t> extra;
  std::vector<uint8_t> pixels;  // client.cx × client.cy × 4: blue, green, red, unused
};

// A message sent from another thread: the target's thread calls the procedure and hands back the result.
struct SentMessage {
  // Owned by both the sender and the target's queue, so it outlives whichever lets go first. The
  // result and the done flag are written under the state lock.
  MSG message{};
  LRESULT result = 0;
  bool done = false;
};

struct MessageQueue {
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  // A flag, not a queued message, so that posted messages that pass the filter are delivered
  // first.
  bool quit = false;
  int quitCode = 0;
};

struct WindowState {
  std::mutex lock;  // guards everything here; never held while a window procedure runs
  // Told of every change to any queue and of every answered message. One for all, so that a thread waiting for
  // another's answer also sees messages sent to itself, and two threads that send to each other never deadlock.
  std::condition_variable changed;
  std::map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by folded name
  std::map<uintptr_t, std::shared_ptr<Window>> windows;
  // Entries are made on first use by QueueOf and are not removed.
  std::map<DWORD, std::shared_ptr<MessageQueue>> queues;
  std::map<uintptr_t, HWND> deviceContexts;  // held device contexts and their windows
  std::map<uintptr_t, RECT> hostWindows;     // the host's windows by handle, with their client areas on the screen
  POINT cursor{};
  uintptr_t nextDeviceContext = kFirstDeviceContext;
  ATOM nextAtom = kFirstClassAtom;
  uintptr_t nextWindow = kFirstWindowValue;
};

// Never deleted, so threads that still use windows while the process exits find it intact.
WindowState& State() {
  static auto* state = new WindowState;
  return *state;
}

// The caller must hold the state lock. Host windows are not found here.
std::shared_ptr<Window> FindWindow(WindowState& state, HWND handle) {
  const auto it = state.windows.find(reinterpret_cast<uintptr_t>(handle));
  return it == state.windows.end() ? nullptr : it->second;
}

// Takes the lock itself, so it must not be called by code that already holds it: the mutex is not
// recursive.
std::shared_ptr<Window> WindowOf(HWND handle) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  return FindWindow(state, handle);
}

// The caller must hold the state lock. The returned pointer may be kept after the lock is
// released, but the queue's contents may be touched only under it.
std::shared_ptr<MessageQueue> QueueOf(WindowState& state, DWORD thread) {
  auto& queue = state.queues[thread];
  if (!queue) queue = std::make_shared<MessageQueue>();
  return queue;
}

bool HasFrame(DWORD style) {
  // WS_CAPTION is made of more than one bit, so a test for nonzero would also accept a window with
  // just a border.
  return (style & WS_CAPTION) == WS_CAPTION;
}

// Takes off the frame that AdjustWindowRect adds: left, right and bottom edges and the caption on
// top. The results are clamped at 0 because Create multiplies them into a buffer size.
SIZE ClientSizeOf(const RECT& rect, DWORD style) {
  LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (HasFrame(style)) {
    width -= 2 * kWindowFrameWidth;
    height -= kWindowCaptionHeight + kWindowFrameWidth;
  }
  return {std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

bool InFilter(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
  if (window == kThreadMessagesOnly && message.hwnd != nullptr) return false;
  if (window && window != kThreadMessagesOnly && message.hwnd != window) return false;
  // A range of 0 to 0 means no limit on the message number.
  if (filterMin == 0 && filterMax == 0) return true;
  return message.message >= filterMin && message.message <= filterMax;
}

// The lock is held only for the lookup. The shared pointer keeps the window alive during the call
// even if the procedure destroys it. A handle that is gone answers 0.
LRESULT CallProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto window = WindowOf(handle);
  if (!window || !window->procedure) return 0;
  return window->procedure(handle, message, wParam, lParam);
}

// Runs the messages that other threads sent to this one. Called without the lock.
void RunSentMessages(const std::shared_ptr<MessageQueue>& queue) {
  WindowState& state = State();
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      const std::lock_guard guard(state.lock);
      if (queue->sent.empty()) return;
      sent = queue->sent.front();
      // Removed before it runs: the procedure may itself send or receive messages and come back
      // here, and would otherwise run the same message again.
      queue->sent.pop_front();
    }
    const LRESULT result =
        CallProcedure(sent->message.hwnd, sent->message.message, sent->message.wParam, sent->message.lParam);
    const std::lock_guard guard(state.lock);
    sent->result = result;
    sent->done = true;
    // Wakes the sender, which waits in SendMessageW on this shared condition variable.
    state.changed.notify_all();
  }
}

// Takes the first message that passes the filter; a quit comes when no posted message passes. Answers false when
// there is none.
bool TakeMessage(MessageQueue& queue, MSG& out, HWND window, UINT filterMin, UINT filterMax) {
  const auto it = std::find_if(queue.posted.begin(), queue.posted.end(),
                               [&](const MSG& message) { return InFilter(message, window, filterMin, filterMax); });
  if (it != queue.posted.end()) {
    out = *it;
    queue.posted.erase(it);
    return true;
  }
  // The quit is delivered whatever the filter asks for, and clearing the flag makes one request
  // yield one WM_QUIT.
  if (queue.quit) {
    out = {};
    out.message = WM_QUIT;
    out.wParam = static_cast<WPARAM>(queue.quitCode);
    out.time = static_cast<DWORD>(GetTickCount64());
    queue.quit = false;
    return true;
  }
  return false;
}

// A thread may filter by its own windows only, since another thread's messages are in a different
// queue. The caller must hold the state lock.
bool ValidFilterWindow(WindowState& state, HWND window) {
  if (!window || window == kThreadMessagesOnly) return true;
  const auto found = FindWindow(state, window);
  return found && found->threadId == GetCurrentThreadId();
}

BOOL Post(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  // A null handle posts to the calling thread's own queue; otherwise the window's thread receives
  // the message.
  DWORD thread = GetCurrentThreadId();
  if (handle) {
    const auto window = FindWindow(state, handle);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    thread = window->threadId;
  }
  const auto queue = QueueOf(state, thread);
  queue->posted.push_back({handle, message, wParam, lParam, static_cast<DWORD>(GetTickCount64()), {}});
  state.changed.notify_all();
  return TRUE;
}

ATOM Register(const std::u16string& name, WNDPROC procedure, int extraBytes, HINSTANCE instance, bool ansi) {
  // A negative byte count must stop here, because Create converts it to an unsigned size.
  if (name.empty() || !procedure || extraBytes < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (CallFails("RegisterClassExW")) return 0;
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  // The lookup inserts an empty entry for a new name, which is filled below. An entry that already
  // has a class means a duplicate, and names that differ only in case count as the same.
  auto& entry = state.classes[text::FoldCase(name)];
  if (entry) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  entry = std::make_shared<WindowClass>(WindowClass{name, procedure, extraBytes, instance, state.nextAtom++, ansi, 0});
  return entry->atom;
}

BOOL Unregister(const std::u16string& name) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  const auto it = state.classes.find(text::FoldCase(name));
  if (it == state.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A class stays registered while windows use it, so the name cannot be taken for a different
  // class in the meantime.
  if (it->second->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  state.classes.erase(it);
  return TRUE;
}

// Builds the window under the lock, then sends the creation messages without it. Either message
// can veto the window, in which case it is destroyed again and null is returned.
HWND Create(DWORD exStyle, const std::u16string& className, const std::u16string& windowName, const char* ansiName,
            const char* ansiClass, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
            HINSTANCE instance, LPVOID parameter) {
  if (CallFails("CreateWindowExW")) return nullptr;
  WindowState& state = State();
  auto window = std::make_shared<Window>();
  {
    const std::lock_guard guard(state.lock);
    const auto it = state.classes.find(text::FoldCase(className));
    if (it == state.classes.end()) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    // A default x overrides y as well, and a default width overrides the height, whatever was
    // passed for them.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = kDefaultWidth;
      height = kDefaultHeight;
    }
    window->handle = reinterpret_cast<HWND>(state.nextWindow);
    state.nextWindow += kWindowValueStep;
    window->windowClass = it->second;
    window->procedure = it->second->procedure;
    window->style = style;
    window->exStyle = exStyle;
    // Negative sizes count as 0, so the rectangle is never inverted.
    window->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    window->visible = style & WS_VISIBLE;
    window->threadId = GetCurrentThreadId();
    window->extra.assign(static_cast<size_t>(it->second->extraBytes), 0);
    window->client = ClientSizeOf(window->rect, style);
    // Four bytes for each client pixel, all zero: a frameless window of 1024 by 768 takes 3145728
    // bytes.
    window->pixels.assign(static_cast<size_t>(window->client.cx) * window->client.cy * kBytesPerPixel, 0);
    ++it->second->windows;
    // Must be in the table before the creation messages go out, since CallProcedure finds the
    // window by its handle and the procedure may already use it.
    state.windows[reinterpret_cast<uintptr_t>(window->handle)] = window;
    QueueOf(state, window->threadId);
  }
  // The creation messages carry the parameters in the form the class asked for.
  CREATESTRUCTW wide{
      parameter,          instance,          menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName.c_str(), className.c_str(), exStyle};
  CREATESTRUCTA narrow{parameter, instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                       ansiName,  ansiClass, exStyle};
  // The narrow form needs both a class registered as ANSI and a call through CreateWindowExA; with
  // CreateWindowExW ansiClass is null and the wide form is used. Both structures live only until
  // this function returns.
  const LPARAM create =
      window->windowClass->ansi && ansiClass ? reinterpret_cast<LPARAM>(&narrow) : reinterpret_cast<LPARAM>(&wide);
  // A zero answer to WM_NCCREATE ends creation before WM_CREATE is sent; WM_CREATE refuses with
  // -1.
  if (!CallProcedure(window->handle, WM_NCCREATE, 0, create) ||
      CallProcedure(window->handle, WM_CREATE, 0, create) == -1) {
    DestroyWindow(window->handle);
    // Set after DestroyWindow, whose messages may have changed the last error.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return window->handle;
}

LONG_PTR GetLong(HWND handle, int index) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  const auto window = FindWindow(state, handle);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index == GWLP_USERDATA) return window->userData;
  if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(window->procedure);
  // The whole value must fit in the extra bytes: with 16 of them and an 8-byte LONG_PTR, offsets 0
  // to 8 are accepted.
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > window->extra.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LONG_PTR value = 0;
  // Copied bytewise because the offset need not be aligned.
  std::memcpy(&value, &window->extra[static_cast<size_t>(index)], sizeof value);
  return value;
}

// Returns the value that was replaced, under the same bounds as GetLong. A new procedure takes
// effect at the next CallProcedure; a call already running finishes in the old one.
LONG_PTR SetLong(HWND handle, int index, LONG_PTR value) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  const auto window = FindWindow(state, handle);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR previous = 0;
  if (index == GWLP_USERDATA) {
    previous = std::exchange(window->userData, value);
  } else if (index == GWLP_WNDPROC) {
    previous = reinterpret_cast<LONG_PTR>(std::exchange(window->procedure, reinterpret_cast<WNDPROC>(value)));
  } else if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= window->extra.size()) {
    std::memcpy(&previous, &window->extra[static_cast<size_t>(index)], sizeof previous);
    std::memcpy(&window->extra[static_cast<size_t>(index)], &value, sizeof value);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);  // a previous value of 0 is not a failure
  return previous;
}

// Waits for the first message that passes the filter and takes it; -1 for a filter window of another thread.
BOOL ReceiveMessage(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  WindowState& state = State();
  std::shared_ptr<MessageQueue> queue;
  {
    const std::lock_guard guard(state.lock);
    if (!ValidFilterWindow(state, window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    queue = QueueOf(state, GetCurrentThreadId());
  }
  for (;;) {
    // Sent messages go before posted ones and run without the lock.
    RunSentMessages(queue);
    std::unique_lock guard(state.lock);
    // Another thread may have sent a message between the run above and taking the lock. Going
    // round again releases the lock, and so avoids sleeping on a message that is already there.
    if (!queue->sent.empty()) continue;
    if (TakeMessage(*queue, *message, window, filterMin, filterMax)) return TRUE;
    // The wait releases the lock. Any change to any queue ends it, so the loop checks everything
    // again.
    state.changed.wait(guard);
  }
}

}  // namespace
}  // namespace win32::detail

using namespace win32::detail;
namespace text = win32::text;

namespace win32 {

// Copies a block of pixels into the window, clipped to its client area. The source's first pixel
// belongs to the corner of rect as passed, before clipping, and stride is the distance in bytes
// between source rows.
bool PresentWindowPixels(HWND handle, const RECT& rect, const void* pixels, size_t stride) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  const auto window = FindWindow(state, handle);
  if (!window || !pixels) return false;
  const RECT changed = {std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0),
                        std::min(rect.right, window->client.cx), std::min(rect.bottom, window->client.cy)};
  // Nothing of the block is inside the client area, which counts as success.
  if (changed.left >= changed.right || changed.top >= changed.bottom) return true;
  const auto* source = static_cast<const uint8_t*>(pixels);
  const size_t rowBytes = static_cast<size_t>(changed.right - changed.left) * kBytesPerPixel;
  for (LONG y = changed.top; y < changed.bottom; ++y) {
    // Skips what was clipped off: a rect that starts at left -10 is read from 10 pixels, or 40
    // bytes, into each source row.
    const uint8_t* from = source + static_cast<size_t>(y - rect.top) * stride +
                          static_cast<size_t>(changed.left - rect.left) * kBytesPerPixel;
    uint8_t* to = &window->pixels[(static_cast<size_t>(y) * window->client.cx + changed.left) * kBytesPerPixel];
    std::memcpy(to, from, rowBytes);
  }
  return true;
}

// Adds the host window or moves it if it is already known; a null handle is ignored.
void PlaceHostWindow(HWND handle, const RECT& screenRect) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  if (handle) state.hostWindows[reinterpret_cast<uintptr_t>(handle)] = screenRect;
}

void RemoveHostWindow(HWND handle) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  state.hostWindows.erase(reinterpret_cast<uintptr_t>(handle));
}

bool IsHostWindow(HWND handle) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  return state.hostWindows.contains(reinterpret_cast<uintptr_t>(handle));
}

// Pixels and size are copied under one lock, so they belong to the same moment and the caller may
// use them freely afterwards.
bool ReadWindowPixels(HWND handle, std::vector<uint8_t>& pixels, SIZE& size) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  const auto window = FindWindow(state, handle);
  if (!window) return false;
  pixels = window->pixels;
  size = window->client;
  return true;
}

}  // namespace win32

extern "C" {

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->cbWndExtra, windowClass->hInstance,
                  false);
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXA) || !windowClass->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The name is widened so that both registration calls share one class table; only the ansi flag
  // tells them apart.
  return Register(text::FromAnsi(windowClass->lpszClassName), windowClass->lpfnWndProc, windowClass->cbWndExtra,
                  windowClass->hInstance, true);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  // A null name becomes empty, which Register never accepts, so it ends as a class that does not
  // exist.
  return Unregister(std::u16string(text::View(className)));
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  return Unregister(text::FromAnsi(className ? className : ""));
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
  return Create(exStyle, std::u16string(text::View(className)), std::u16string(text::View(windowName)), nullptr,
                nullptr, style, x, y, width, height, parent, menu, instance, parameter);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
  // The names go along in both forms, because the class decides later which creation structure the
  // procedure sees.
  return Create(exStyle, text::FromAnsi(className ? className : ""), text::FromAnsi(windowName ? windowName : ""),
                windowName ? windowName : "", className ? className : "", style, x, y, width, height, parent, menu,
                instance, parameter);
}

// Sends WM_DESTROY and then WM_NCDESTROY while the window can still be found, and only then
// removes it. The lock is dropped for the messages and taken again for the removal.
BOOL DestroyWindow(HWND handle) {
  WindowState& state = State();
  {
    const std::lock_guard guard(state.lock);
    const auto window = FindWindow(state, handle);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (window->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);  // only the thread that made a window destroys it
      return FALSE;
    }
  }
  CallProcedure(handle, WM_DESTROY, 0, 0);
  CallProcedure(handle, WM_NCDESTROY, 0, 0);
  const std::lock_guard guard(state.lock);
  // Looked up again because the procedure may have destroyed the window in the meantime; going on
  // would lower the class count twice.
  const auto window = FindWindow(state, handle);
  if (!window) return TRUE;  // the procedure destroyed it already
  --window->windowClass->windows;
  state.windows.erase(reinterpret_cast<uintptr_t>(handle));
  const auto queue = QueueOf(state, window->threadId);
  // Posted messages for the window go with it, so the thread does not receive them for a dead
  // handle.
  std::erase_if(queue->posted, [&](const MSG& message) { return message.hwnd == handle; });
  state.changed.notify_all();  // senders waiting for this window's answer
  return TRUE;
}

BOOL IsWindow(HWND handle) {
  // WindowOf has released the lock by the time IsHostWindow takes it.
  return WindowOf(handle) || win32::IsHostWindow(handle) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND handle, int command) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  const auto window = FindWindow(state, handle);
  if (!window) return FALSE;
  const bool wasVisible = window->visible;
  window->visible = command != SW_HIDE;
  // Reports the visibility from before the call, not whether the call succeeded.
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND handle) {
  const auto window = WindowOf(handle);
  return window && window->visible ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  const auto window = FindWindow(state, handle);
  const auto hosted = state.hostWindows.find(reinterpret_cast<uintptr_t>(handle));
  const bool known = window || hosted != state.hostWindows.end();
  if (!known || !rect) {
    // An unknown handle is reported ahead of a null rectangle.
    SetLastError(known ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The host's toolkit draws its frames outside the client area, which is all that the machine knows of it.
  *rect = window ? window->rect : hosted->second;
  return TRUE;
}

BOOL ScreenToClient(HWND handle, POINT* point) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  const auto window = FindWindow(state, handle);
  const auto hosted = state.hostWindows.find(reinterpret_cast<uintptr_t>(handle));
  if ((!window && hosted == state.hostWindows.end()) || !point) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  POINT origin{};
  if (window) {
    // The client area starts inside the frame, so its origin is moved by the left edge and the
    // caption. For a frameless window at (100, 50), the screen point (130, 70) becomes (30, 20).
    const bool framed = HasFrame(window->style);
    origin = {window->rect.left + (framed ? kWindowFrameWidth : 0),
              window->rect.top + (framed ? kWindowCaptionHeight : 0)};
  } else {
    origin = {hosted->second.left, hosted->second.top};
  }
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  *point = state.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  state.cursor = {x, y};
  return TRUE;
}

// Grows a client rectangle to the window rectangle. Create with the result and the same style
// gives back the client size asked for, through ClientSizeOf.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (HasFrame(style)) {
    rect->left -= kWindowFrameWidth;
    rect->right += kWindowFrameWidth;
    rect->top -= kWindowCaptionHeight;
    rect->bottom += kWindowFrameWidth;
  }
  return TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

LONG_PTR GetWindowLongPtrA(HWND handle, int index) {
  return GetLong(handle, index);
}
LONG_PTR SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
  return SetLong(handle, index, value);
}

// Each call hands out a new value, even for the same window, and its entry stays until ReleaseDC
// is called with the same window. A null handle fails, as no window has that value.
HDC GetDC(HWND handle) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  if (!FindWindow(state, handle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const uintptr_t dc = state.nextDeviceContext;
  state.nextDeviceContext += kWindowValueStep;
  state.deviceContexts[dc] = handle;
  return reinterpret_cast<HDC>(dc);
}

int ReleaseDC(HWND handle, HDC dc) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  const auto it = state.deviceContexts.find(reinterpret_cast<uintptr_t>(dc));
  // A context that is unknown, already released or held for a different window is refused with 0.
  if (it == state.deviceContexts.end() || it->second != handle) return 0;
  state.deviceContexts.erase(it);
  return 1;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Post(window, message, wParam, lParam);
}

// Calls the procedure directly for a window of the calling thread. For another thread's window it
// queues the message there and blocks until it is answered or the window is gone.
LRESULT SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowState& state = State();
  std::shared_ptr<MessageQueue> target;
  std::shared_ptr<SentMessage> sent;
  {
    const std::lock_guard guard(state.lock);
    const auto window = FindWindow(state, handle);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (window->threadId != GetCurrentThreadId()) {
      target = QueueOf(state, window->threadId);
      sent = std::make_shared<SentMessage>();
      sent->message = {handle, message, wParam, lParam, static_cast<DWORD>(GetTickCount64()), {}};
      target->sent.push_back(sent);
      state.changed.notify_all();
    }
  }
  if (!sent) return CallProcedure(handle, message, wParam, lParam);
  // Another thread's window: its thread runs the procedure the next time it looks for messages. While this one
  // waits it answers what others send to it.
  std::shared_ptr<MessageQueue> own;
  {
    const std::lock_guard guard(state.lock);
    own = QueueOf(state, GetCurrentThreadId());
  }
  for (;;) {
    RunSentMessages(own);
    std::unique_lock guard(state.lock);
    // The result starts at 0, so that is the answer when the window is destroyed before its thread
    // has replied.
    if (sent->done || !FindWindow(state, handle)) return sent->result;
    // Waits only when nothing has been sent to this thread; otherwise the loop goes back to answer
    // it, which keeps two threads that send to each other moving.
    if (own->sent.empty()) state.changed.wait(guard);
  }
}

void PostQuitMessage(int exitCode) {
  WindowState& state = State();
  const std::lock_guard guard(state.lock);
  const auto queue = QueueOf(state, GetCurrentThreadId());
  // A second request before the first is taken replaces the exit code and still yields one
  // WM_QUIT.
  queue->quit = true;
  queue->quitCode = exitCode;
  state.changed.notify_all();
}

BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  const BOOL result = ReceiveMessage(message, window, filterMin, filterMax);
  // FALSE ends a message loop. Errors come through as -1, so the message is read only after a
  // result of TRUE.
  if (result == TRUE && message->message == WM_QUIT) return FALSE;
  return result;
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;  // there is no keyboard, so no character messages to make
}

LRESULT DispatchMessageA(const MSG* message) {
  // Messages posted to a thread have no window and therefore no procedure to run.
  if (!message || !message->hwnd) return 0;
  return CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    // Create takes a 0 here as a refusal, so a procedure that passes this message on needs TRUE
    // for its window to exist.
    case WM_NCCREATE:
      return TRUE;
    // By default a close request destroys the window, which brings WM_DESTROY and WM_NCDESTROY to
    // its procedure before this returns.
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // extern "C"
