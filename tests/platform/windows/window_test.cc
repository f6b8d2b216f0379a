/*
 * Tests windows from creation to destruction: classes, messages within and between threads,
 * pixels, coordinates and device contexts. The fixture registers a class and makes one small
 * window whose extra bytes point to a Seen record, and Procedure logs the window's messages there.
 * A window belongs to the thread that made it, so messages for it run on that thread and it must
 * be destroyed there. All windows of a class have to be gone before the class can be unregistered.
 */
#include "win32/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "win32/handles.h"
#include "win32/machine_testing.h"
#include "win32/sync.h"

namespace {

// What Procedure observed. The window holds a raw pointer to it, so it has to outlive the window.
struct Seen {
  void* createParameter = nullptr;
  std::vector<UINT> messages;
};

// Stores the creation parameter in the window's extra bytes on WM_NCCREATE and finds the record
// there for later messages. WM_USER + 1 answers with twice its wParam; the rest goes on to the
// default procedure.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<Seen*>(create->lpCreateParams)->createParameter = create->lpCreateParams;
  }
  auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtrA(window, 0));
  // The pointer is null for a message that comes before WM_NCCREATE has stored it.
  if (seen) seen->messages.push_back(message);
  // Does not return here: the default procedure still has to see WM_CLOSE and destroy the window.
  if (message == WM_CLOSE) PostQuitMessage(7);
  if (message == WM_USER + 1) return static_cast<LRESULT>(wParam * 2);
  return DefWindowProcW(window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    // Makes room for the one pointer that Procedure keeps at offset 0.
    windowClass.cbWndExtra = sizeof(void*);
    windowClass.lpszClassName = u"VdqxTestWindow";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    // A popup without a frame, so its client area is the full 8 × 4 and starts at the window's
    // corner.
    window_ = CreateWindowExW(0, u"VdqxTestWindow", u"Test", WS_POPUP, 0, 0, 8, 4, nullptr, nullptr, nullptr, &seen_);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // A test that sends WM_CLOSE has already destroyed the window by now.
    if (IsWindow(window_)) DestroyWindow(window_);
    EXPECT_TRUE(UnregisterClassW(u"VdqxTestWindow", nullptr));
  }

  win32::testing::ScopedTestMachine machine_;
  Seen seen_;
  HWND window_ = nullptr;
};

TEST_F(WindowTest, CreationPassesItsParameterAndTheClassCannotBeRegisteredTwice) {
  EXPECT_EQ(seen_.createParameter, &seen_);
  // Creation delivers these two messages before CreateWindowExW returns, without a message loop.
  EXPECT_EQ(seen_.messages, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  WNDCLASSEXW again{};
  again.cbSize = sizeof again;
  again.lpfnWndProc = Procedure;
  // Differs only in case, and class names ignore case.
  again.lpszClassName = u"vdqxtestwindow";
  EXPECT_EQ(RegisterClassExW(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_FALSE(UnregisterClassW(u"VdqxTestWindow", nullptr));  // it still has a window
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
}

TEST_F(WindowTest, MessagesPostedFromAnotherThreadReachTheLoopUntilQuit) {
  std::thread poster([&] {
    PostMessageA(window_, WM_USER, 1, 2);
    // Blocks the poster until the window's thread has answered 21 * 2, so WM_CLOSE is posted only
    // afterwards.
    EXPECT_EQ(SendMessageW(window_, WM_USER + 1, 21, 0), 42);  // runs on the window's thread
    PostMessageA(window_, WM_CLOSE, 0, 0);
  });
  MSG message{};
  std::vector<UINT> dispatched;
  BOOL result;
  // The result is 0 for WM_QUIT and negative for an error, so both end the loop; the check after
  // it tells them apart.
  while ((result = GetMessageA(&message, nullptr, 0, 0)) > 0) {
    dispatched.push_back(message.message);
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  poster.join();
  EXPECT_EQ(result, FALSE);
  EXPECT_EQ(message.message, WM_QUIT);
  // The exit code that Procedure gave to PostQuitMessage.
  EXPECT_EQ(message.wParam, 7u);
  // The sent WM_USER + 1 is missing here because it goes straight to the procedure while the loop
  // waits; it appears in seen_ instead.
  EXPECT_EQ(dispatched, (std::vector<UINT>{WM_USER, WM_CLOSE}));
  // WM_CLOSE went on to the default procedure, which destroyed the window.
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_NE(std::find(seen_.messages.begin(), seen_.messages.end(), WM_USER + 1), seen_.messages.end());
  EXPECT_NE(std::find(seen_.messages.begin(), seen_.messages.end(), WM_DESTROY), seen_.messages.end());
}

TEST_F(WindowTest, TwoThreadsThatSendToEachOtherAnswerWhileTheyWait) {
  // The other thread's window, which sends back to ours while we wait for its answer.
  struct Other {
    HWND window = nullptr;
    HWND back = nullptr;
    LRESULT fromBack = 0;
  } other;
  other.back = window_;
  WNDCLASSEXW echo{};
  echo.cbSize = sizeof echo;
  echo.cbWndExtra = sizeof(void*);
  echo.lpszClassName = u"VdqxEchoWindow";
  // A lambda that converts to a function pointer cannot capture, so it reaches the record through
  // the window's extra bytes.
  echo.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_NCCREATE)
      SetWindowLongPtrA(window, 0,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* other = reinterpret_cast<Other*>(GetWindowLongPtrA(window, 0));
    if (message == WM_CLOSE) PostQuitMessage(0);
    if (message == WM_USER + 2) {
      // Sends back to a thread that is itself blocked in SendMessageW. This ends only if that
      // thread serves incoming sends while it waits.
      other->fromBack = SendMessageW(other->back, WM_USER + 1, wParam, 0);
      return other->fromBack + 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  };
  ASSERT_NE(RegisterClassExW(&echo), 0);
  // Holds the test back until the other window exists and its handle has been stored.
  const win32::UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread thread([&] {
    // Created on this thread so that its messages are handled by the loop below.
    other.window = CreateWindowExW(0, u"VdqxEchoWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, &other);
    SetEvent(ready.get());
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  });
  ASSERT_EQ(WaitForSingleObject(ready.get(), INFINITE), WAIT_OBJECT_0);
  // The 5 travels to our window, comes back doubled as 10, and the other window adds 1.
  EXPECT_EQ(SendMessageW(other.window, WM_USER + 2, 5, 0), 11);
  EXPECT_EQ(other.fromBack, 10);
  PostMessageA(other.window, WM_CLOSE, 0, 0);
  // The loop ends after WM_CLOSE has destroyed the window, so the class is free to be
  // unregistered.
  thread.join();
  EXPECT_TRUE(UnregisterClassW(u"VdqxEchoWindow", nullptr));
}

TEST_F(WindowTest, PresentedPixelsAreClippedToTheClientArea) {
  // A 3 × 2 block whose right column falls outside the 8 × 4 client area.
  const uint32_t source[2][3] = {{0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}};
  // The last argument is the length of a source row in bytes, 3 pixels of 4 bytes.
  ASSERT_TRUE(win32::PresentWindowPixels(window_, {6, 2, 9, 4}, source, sizeof source[0]));
  std::vector<uint8_t> pixels;
  SIZE size{};
  ASSERT_TRUE(win32::ReadWindowPixels(window_, pixels, size));
  ASSERT_EQ(size.cx, 8);
  ASSERT_EQ(size.cy, 4);
  auto at = [&](int x, int y) {
    uint32_t value;
    // Copies 4 bytes out of a byte vector; pixel (7, 3) starts at (3 * 8 + 7) * 4 = 124.
    std::memcpy(&value, &pixels[(static_cast<size_t>(y) * 8 + x) * 4], 4);
    return value;
  };
  EXPECT_EQ(at(6, 2), 0x11u);
  // Second row, second column of the block. The third column would land at x = 8, one past the
  // edge.
  EXPECT_EQ(at(7, 3), 0x55u);
  EXPECT_EQ(at(5, 2), 0u);
  EXPECT_FALSE(win32::PresentWindowPixels(reinterpret_cast<HWND>(uintptr_t{0x99}), {0, 0, 1, 1}, source, 12));
}

TEST_F(WindowTest, AFramedWindowsClientAreaIsTheRectangleThatAdjustWindowRectGrew) {
  RECT rect{0, 0, 640, 480};
  // Grows the rectangle outwards to make room for the frame, so the window's width and height are
  // taken as differences below.
  ASSERT_TRUE(AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE));
  const HWND framed =
      CreateWindowExW(0, u"VdqxTestWindow", u"Framed", WS_OVERLAPPEDWINDOW, rect.left, rect.top, rect.right - rect.left,
                      rect.bottom - rect.top, nullptr, nullptr, nullptr, &seen_);
  ASSERT_NE(framed, nullptr);
  std::vector<uint8_t> pixels;
  SIZE client{};
  ASSERT_TRUE(win32::ReadWindowPixels(framed, pixels, client));
  EXPECT_EQ(client.cx, 640);
  EXPECT_EQ(client.cy, 480);
  // The handle is valid here; only the calling thread is wrong, and the window survives for the
  // deletion at the end.
  std::thread other([&] {
    EXPECT_FALSE(DestroyWindow(framed));  // not the thread that made it
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  });
  other.join();
  EXPECT_TRUE(DestroyWindow(framed));
}

// Screen points become client points from where the client area starts: past a framed window's frame, at a host
// window's place. A host window is a window of the machine until it is removed.
TEST_F(WindowTest, ScreenPointsBecomeClientPointsFromWhereTheClientAreaStarts) {
  RECT framedRect{100, 50, 740, 530};
  ASSERT_TRUE(AdjustWindowRect(&framedRect, WS_OVERLAPPEDWINDOW, FALSE));
  const HWND framed = CreateWindowExW(0, u"VdqxTestWindow", u"Framed", WS_OVERLAPPEDWINDOW, framedRect.left,
                                      framedRect.top, framedRect.right - framedRect.left,
                                      framedRect.bottom - framedRect.top, nullptr, nullptr, nullptr, &seen_);
  ASSERT_NE(framed, nullptr);
  const auto host = reinterpret_cast<HWND>(uintptr_t{0x7000});
  // Registers a number of the test's own as a window at this place, without a class or a
  // procedure.
  win32::PlaceHostWindow(host, {300, 200, 620, 440});
  EXPECT_TRUE(IsWindow(host));
  RECT hostRect{};
  ASSERT_TRUE(GetWindowRect(host, &hostRect));
  EXPECT_EQ(hostRect.left, 300);
  EXPECT_EQ(hostRect.bottom, 440);
  // The client origin is subtracted from the screen point: for the host window 310 - 300 is 10 and
  // 190 - 200 is -10. Points outside the client area are converted too.
  const struct {
    HWND window;
    POINT screen, client;
  } cases[] = {{window_, {5, 3}, {5, 3}}, {framed, {100, 50}, {0, 0}}, {host, {310, 190}, {10, -10}}};
  for (const auto& c : cases) {
    POINT point = c.screen;
    ASSERT_TRUE(ScreenToClient(c.window, &point));
    EXPECT_EQ(point.x, c.client.x);
    EXPECT_EQ(point.y, c.client.y);
  }
  win32::RemoveHostWindow(host);
  POINT point{};
  EXPECT_FALSE(IsWindow(host));
  EXPECT_FALSE(GetWindowRect(host, &hostRect));
  EXPECT_FALSE(ScreenToClient(host, &point));
  EXPECT_TRUE(DestroyWindow(framed));
}

}  // namespace

namespace {

TEST_F(WindowTest, ADeviceContextIsGivenBackOnceToItsOwnWindow) {
  // The window and the context must match for a release: a null window is refused and leaves the
  // context in use, the right window gets 1, and a second release gets 0.
  const HDC dc = GetDC(window_);
  ASSERT_NE(dc, nullptr);
  EXPECT_NE(GetDC(window_), dc);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
  EXPECT_EQ(ReleaseDC(window_, dc), 1);
  EXPECT_EQ(ReleaseDC(window_, dc), 0);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x5)), nullptr);
}

}  // namespace
