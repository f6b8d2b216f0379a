/*
 * Checks the windows that the self-check draws into: their class, place, size and visibility, what
 * happens when they cannot be made, and the device contexts taken for the GDI path. A
 * TestGfxWindow makes its windows on a thread of its own, and its destructor returns once they and
 * their class are gone, so the tests look at the state straight after a scope ends. Failures are
 * injected per call name and cleared in TearDown.
 */
#include "probing/renderer/test_window.h"
#include "probing/renderer/test_render_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "win32/machine_testing.h"
#include "win32/process.h"
#include "win32/types.h"

namespace probing_test {
namespace {

using ovn::gfx::TestGfxWindow;
using ovn::gfx::WindowDescription;

// Whether a window class of that name is registered now: registering it again is refused.
bool ClassRegistered(const std::string& name) {
  WNDCLASSEXA probe{};
  probe.cbSize = sizeof probe;
  probe.lpfnWndProc = DefWindowProcA;
  probe.lpszClassName = name.c_str();
  // A successful registration means that the name was free, so it is undone at once to leave no
  // trace. A refusal for another reason than a taken name also gives false.
  if (RegisterClassExA(&probe)) {
    UnregisterClassA(name.c_str(), nullptr);
    return false;
  }
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::string ClassName(uint32_t number) {
  // In process 1234, number 3 gives GfxRenderWindowClass_1234_3.
  return "GfxRenderWindowClass_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(number);
}

// Fields not set here, such as monitorId and windowRect, keep their defaults; the GDI test fills
// them in itself.
WindowDescription Description(RECT monitor, uint8_t show, uint8_t visiblePopup) {
  WindowDescription description;
  description.monitorRect = monitor;
  description.show = show;
  description.visiblePopup = visiblePopup;
  return description;
}

class TestWindowTest : public ::testing::Test {
 protected:
  void TearDown() override { win32::testing::ClearFailures(); }
  win32::testing::ScopedTestMachine machine_;
};

TEST_F(TestWindowTest, TheSelfCheckWindowIsAHiddenPopupOverTheLayoutWhoseClassGoesWithIt) {
  // The count covers the whole process and earlier tests add to it, so class numbers are worked
  // out from this value.
  const uint32_t before = TestGfxWindow::ClassesRegistered();
  HWND window = nullptr;
  {
    const TestGfxWindow test({Description({0, 0, 1920, 1200}, 0, 0)});
    window = test.WindowForMonitor(0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(test.WindowForMonitor(1), nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 1920);
    EXPECT_EQ(rect.bottom, 1200);
    EXPECT_EQ(TestGfxWindow::ClassesRegistered(), before + 1);
    EXPECT_TRUE(ClassRegistered(ClassName(before + 1)));

    // Made while the first still lives, to show that two windows get classes of their own.
    const TestGfxWindow second({Description({0, 0, 640, 480}, 0, 0)});
    EXPECT_TRUE(ClassRegistered(ClassName(before + 2)));
  }
  // Closing posted WM_CLOSE; the window thread destroyed the window and unregistered the class.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(ClassRegistered(ClassName(before + 1)));
  EXPECT_FALSE(ClassRegistered(ClassName(before + 2)));
}

TEST_F(TestWindowTest, AShownWindowAtTheOriginIsMovedOffItsEdge) {
  // The first window is shown. The second is just marked as a visible pop-up and must stay hidden
  // and unmoved.
  const TestGfxWindow test({Description({0, 0, 800, 600}, 1, 0), Description({0, 0, 300, 200}, 0, 1)});
  const auto entries = test.Windows();
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries) {
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(entry.window, &rect));
    EXPECT_EQ(rect.left, entry.rect.left);
    EXPECT_EQ(rect.bottom, entry.rect.bottom);
    // A visible pop-up is hidden unless the description shows it.
    EXPECT_EQ(IsWindowVisible(entry.window), entry.description.show);
    if (entry.description.show) {
      // The frame around 800 x 600 reaches past the origin, so the window moves 100 pixels right and down.
      EXPECT_EQ(rect.left, 100 - kWindowFrameWidth);
      EXPECT_EQ(rect.top, 100 - kWindowCaptionHeight);
      // The inner area runs from 100 to 900 across and from 100 to 700 down, with the frame added
      // outside it.
      EXPECT_EQ(rect.right, 900 + kWindowFrameWidth);
      EXPECT_EQ(rect.bottom, 700 + kWindowFrameWidth);
    } else {
      EXPECT_EQ(rect.left, 0);
      EXPECT_EQ(rect.right, 300);
    }
  }
}

TEST_F(TestWindowTest, AWindowKeepsItsSizeWhenResized) {
  const TestGfxWindow test({Description({10, 20, 330, 260}, 0, 0)});
  // WM_SIZING passes a rectangle that the window may change. The offered 50 x 50 must come back as
  // the window's own, 320 x 240 at (10, 20). SendMessageW returns after the window has handled it,
  // so a local variable will do.
  RECT offered{0, 0, 50, 50};
  EXPECT_EQ(SendMessageW(test.WindowForMonitor(0), WM_SIZING, 0, reinterpret_cast<LPARAM>(&offered)), TRUE);
  EXPECT_EQ(offered.left, 10);
  EXPECT_EQ(offered.top, 20);
  EXPECT_EQ(offered.right, 330);
  EXPECT_EQ(offered.bottom, 260);
}

TEST_F(TestWindowTest, AFailedRegistrationOrAnEmptyListReturnsAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  win32::testing::FailCall("RegisterClassExW", 1, ERROR_NOT_ENOUGH_MEMORY);
  {
    const TestGfxWindow failed({Description({0, 0, 1920, 1200}, 0, 0)});
    // The constructor does not throw when the class cannot be registered; callers have to check
    // for a null window.
    EXPECT_EQ(failed.WindowForMonitor(0), nullptr);
    EXPECT_TRUE(failed.Windows().empty());
  }
  { const TestGfxWindow empty({}); }
  win32::testing::FailCall("CreateWindowExW", 1, ERROR_NOT_ENOUGH_MEMORY);
  { const TestGfxWindow notMade({Description({0, 0, 1920, 1200}, 0, 0)}); }
  // Each would otherwise wait ten seconds, or for ever.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(TestWindowTest, TheGdiPathHoldsADeviceContextForEachWindowUntilReset) {
  WindowDescription own = Description({0, 0, 640, 480}, 0, 0);
  own.monitorId = 1;
  own.windowRect = {10, 10, 110, 60};
  ovn::gfx::TestGfxRenderContext context;
  ASSERT_TRUE(context.SetUpGdiTargets({Description({0, 0, 320, 200}, 0, 0), own}));
  // Copied, because the context's own list cannot be relied on after Reset, while the handles are
  // still needed to see that they were given back.
  std::vector<ovn::gfx::GdiTarget> targets(context.GdiTargets().begin(), context.GdiTargets().end());
  ASSERT_EQ(targets.size(), 2u);
  for (const auto& target : targets) {
    // A window without a rectangle of its own covers its monitor.
    EXPECT_EQ(target.rect.right, target.rect.left == 10 ? 110 : 320);
    // The order of the targets is left open; the indexes must be 1 and 2, one each.
    EXPECT_TRUE(target.index == 1 || target.index == 2);
  }
  EXPECT_NE(targets[0].index, targets[1].index);
  context.Reset();
  for (const auto& target : targets) {
    EXPECT_EQ(ReleaseDC(target.window, target.dc), 0);  // given back already
    EXPECT_FALSE(IsWindow(target.window));
  }
}

}  // namespace
}  // namespace probing_test
