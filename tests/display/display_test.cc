/*
 * Exercises Display through its commands: surfaces are created, switched and deleted, windows are
 * bound to them, and flushes present what was drawn. The last point travels through a pointer that
 * the switching commands both read and write, so several tests follow one variable across a chain
 * of calls. Further tests cover the map that owns displays and the timing line sent to the
 * debugger output. Those two depend on state shared by the whole process: the display map, the
 * debug listener and the count of flushed frames.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "display/display_map.h"
#include "display/forwarders.h"
#include "display/profile.h"
#include "display_fixture.h"
#include "win32/debug.h"

namespace displaytest {
namespace {

using ovn::gfx::GfxSurface;
using ovn::gfx::PackLastPoint;

TEST(DisplayLifeTest, InitializeWithoutARendererFailsAndLeavesTheDisplayEmpty) {
  // Built without the fixture, whose SetUp would already have initialised it. Terminate still
  // succeeds on such a display, while creating a surface fails and Flush returns its own code for
  // the absent renderer.
  ovn::gfx::Display display({}, ovn::gfx::kShareAll, nullptr);
  EXPECT_FALSE(display.Initialize(nullptr));
  EXPECT_EQ(display.GetCurrentSurface(), nullptr);
  EXPECT_EQ(display.GetRenderer(), nullptr);
  EXPECT_TRUE(display.Terminate());
  EXPECT_FALSE(display.CmdCreateSurface(1, 4, 4, nullptr));
  EXPECT_EQ(display.Flush(ovn::gfx::kFlushNormal, nullptr, nullptr), ovn::gfx::kFlushNoRenderer);
}

TEST_F(DisplayTest, InitializeMakesThePrimarySurfaceOfTheRenderTargetsSizeCurrent) {
  GfxSurface* primary = display->GetCurrentSurface();
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->Id(), 0u);
  EXPECT_EQ(primary->Width(), kWidth);
  EXPECT_EQ(primary->Height(), kHeight);
  EXPECT_EQ(display->GetSurface(0), primary);
  EXPECT_NE(display->GetDecodeBuffer(64), nullptr);
}

TEST_F(DisplayTest, CreatingASurfaceTwiceAtOneSizeReusesItAndResetsItsLastPoint) {
  uint64_t lastPoint = PackLastPoint(3, 4);
  ASSERT_TRUE(display->CmdCreateSurface(5, 10, 5, &lastPoint));
  GfxSurface* five = display->GetCurrentSurface();
  EXPECT_EQ(five->Id(), 5u);
  EXPECT_EQ(display->GetSurface(0)->LastPoint(), PackLastPoint(3, 4));  // kept by the surface left
  five->SetLastPoint(PackLastPoint(7, 7));
  ASSERT_TRUE(display->CmdChangeSurface(0, &lastPoint));
  ASSERT_TRUE(display->CmdCreateSurface(5, 10, 5, &lastPoint));
  // The same pointer shows that the 10 x 5 surface was reused rather than made again, yet its last
  // point starts over at 0.
  EXPECT_EQ(display->GetCurrentSurface(), five);
  EXPECT_EQ(lastPoint, 0u);
  EXPECT_EQ(five->LastPoint(), 0u);
}

TEST_F(DisplayTest, CreatingASurfaceAtANewSizeReplacesIt) {
  ASSERT_TRUE(display->CmdCreateSurface(5, 10, 5, nullptr));
  ASSERT_TRUE(display->CmdCreateSurface(5, 6, 6, nullptr));
  // Looked up again by id, because the replacement is another object and a pointer to the 10 x 5
  // surface would no longer be valid.
  EXPECT_EQ(display->GetSurface(5)->Width(), 6u);
  EXPECT_EQ(display->GetCurrentSurface()->Id(), 5u);
}

TEST_F(DisplayTest, ARefusedSurfaceLeavesAWorkingPlaceholderAndReportsFailure) {
  // The failure is reported, but surface 2 becomes current with the id and width asked for, so
  // drawing commands that follow still have a target. The fill below must therefore complete as
  // usual.
  EXPECT_FALSE(display->CmdCreateSurface(2, 20000, 4, nullptr));
  GfxSurface* placeholder = display->GetCurrentSurface();
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->Id(), 2u);
  EXPECT_EQ(placeholder->Width(), 20000u);
  const base::Rect rect{0, 0, 1, 1};
  EXPECT_EQ(ovn::gfx::CmdForSurface<&GfxSurface::SolidFill>(display.get(), &rect, nullptr, uint8_t{1}, nullptr),
            ovn::gfx::kForwardDone);
}

TEST_F(DisplayTest, TheSurfaceLimitAndIdZeroRefuseCreation) {
  // Id 0 belongs to the primary surface. Together with ids 1, 2 and 3 it uses up the limit of 4,
  // so id 9 would be the fifth surface and is refused without leaving an entry behind.
  EXPECT_FALSE(display->CmdCreateSurface(0, 4, 4, nullptr));
  for (uint32_t id = 1; id < kMaxSurfaces; ++id) ASSERT_TRUE(display->CmdCreateSurface(id, 4, 4, nullptr)) << id;
  EXPECT_FALSE(display->CmdCreateSurface(9, 4, 4, nullptr));
  EXPECT_EQ(display->GetSurface(9), nullptr);
}

TEST_F(DisplayTest, DeletingTheCurrentSurfaceReturnsDrawingToThePrimarySurface) {
  ASSERT_TRUE(display->CmdCreateSurface(3, 4, 4, nullptr));
  ASSERT_TRUE(display->CmdDeleteSurface(3, nullptr));
  EXPECT_EQ(display->GetCurrentSurface()->Id(), 0u);
  EXPECT_EQ(display->GetSurface(3), nullptr);
  EXPECT_TRUE(display->CmdDeleteSurface(3, nullptr));  // nothing to delete
  ASSERT_TRUE(display->CmdDeleteSurface(0, nullptr));  // only switches
  EXPECT_NE(display->GetSurface(0), nullptr);
  EXPECT_FALSE(display->CmdChangeSurface(3, nullptr));
}

TEST_F(DisplayTest, EachSurfaceKeepsItsOwnLastPoint) {
  // Leaving a surface stores the caller's point in it, and entering one hands its point back. Here
  // (10, 20) stays with surface 0 while surface 1 is drawn on, and (1, 2) stays with surface 1
  // during the return to surface 0.
  uint64_t lastPoint = PackLastPoint(10, 20);
  ASSERT_TRUE(display->CmdCreateSurface(1, 4, 4, &lastPoint));
  EXPECT_EQ(lastPoint, 0u);  // a new surface starts at its origin
  lastPoint = PackLastPoint(1, 2);
  ASSERT_TRUE(display->CmdChangeSurface(0, &lastPoint));
  EXPECT_EQ(lastPoint, PackLastPoint(10, 20));
  ASSERT_TRUE(display->CmdChangeSurface(1, &lastPoint));
  EXPECT_EQ(lastPoint, PackLastPoint(1, 2));
}

TEST_F(DisplayTest, AWindowBoundBeforeItsSurfaceIsAttachedWhenTheSurfaceIsMadeAndNoticedOnce) {
  Window own;
  display->SetRenderWindowForSurface(ovn::gfx::kWindowAdd, 3, own.Handle());
  // A binding without a surface is merely remembered; no notice is due until a surface really has
  // a window.
  EXPECT_EQ(windowNotices, 0);
  ASSERT_TRUE(display->CmdCreateSurface(3, 4, 4, nullptr));
  EXPECT_EQ(display->GetSurface(3)->Window(), own.Handle());
  EXPECT_EQ(display->FindSurfaceByWindow(own.Handle()), display->GetSurface(3));
  EXPECT_TRUE(display->HasWindowSurface());
  Window second;
  ASSERT_TRUE(display->CmdCreateSurface(2, 4, 4, nullptr));
  // The opposite order: the surface exists before its window is bound. Two surfaces now have
  // windows, yet the count stands at 1, since the notice is for the first one.
  display->SetRenderWindowForSurface(ovn::gfx::kWindowAdd, 2, second.Handle());
  EXPECT_EQ(windowNotices, 1);
}

TEST_F(DisplayTest, RemovingAWindowByHandleDetachesItButKeepsTheBinding) {
  Window own;
  display->SetRenderWindowForSurface(ovn::gfx::kWindowAdd, 3, own.Handle());
  ASSERT_TRUE(display->CmdCreateSurface(3, 4, 4, nullptr));
  // Removal goes by the handle: the id passed is 0, but surface 3 is the one that loses its
  // window.
  display->SetRenderWindowForSurface(ovn::gfx::kWindowRemove, 0, own.Handle());
  EXPECT_EQ(display->GetSurface(3)->Window(), 0u);
  EXPECT_FALSE(display->HasWindowSurface());
  // The changed size forces a new surface, which takes its window from the remembered binding.
  ASSERT_TRUE(display->CmdCreateSurface(3, 5, 5, nullptr));  // made again: the binding still holds
  EXPECT_EQ(display->GetSurface(3)->Window(), own.Handle());
  display->SetRenderWindowForSurface(ovn::gfx::kWindowAdd, 0, own.Handle());  // refused
  EXPECT_EQ(display->GetSurface(0)->Window(), 0u);
}

TEST_F(DisplayTest, SharingFollowsTheMask) {
  // The mask is fixed by the constructor, so it can be asked without a renderer or a call to
  // Initialize.
  ovn::gfx::Display primaryOnly({}, ovn::gfx::kSharePrimarySurface, nullptr);
  EXPECT_TRUE(primaryOnly.IsSharingAllowed(ovn::gfx::kSharePrimarySurface));
  EXPECT_FALSE(primaryOnly.IsSharingAllowed(ovn::gfx::kShareApplicationSurfaces));
  EXPECT_TRUE(display->IsSharingAllowed(ovn::gfx::kShareAll));
}

TEST_F(DisplayTest, FlushPresentsWhatWasDrawnAndCountsTheFrame) {
  const GfxColor red = Rgb(kRed);
  // Right and bottom are exclusive: the rectangle covers x 2 and 3 on row 2, so the pixel checked
  // at (3, 2) is its last one.
  const base::Rect rect{2, 2, 4, 3};
  ASSERT_EQ(ovn::gfx::CmdForSurface<&GfxSurface::SolidFill>(display.get(), &rect, &red, uint8_t{1}, nullptr), 0u);
  ovn::gfx::FrameStatistics stats;
  // Passing a statistics object is what makes this a counted frame.
  EXPECT_EQ(display->Flush(ovn::gfx::kFlushNormal, nullptr, &stats), 0);
  EXPECT_EQ(window.Presents(), 1u);
  EXPECT_EQ(window.At(3, 2), kRed);
  EXPECT_EQ(stats.fps, 1u);
  EXPECT_EQ(stats.fpsLimit, 100000u);  // no frame time measured
  EXPECT_EQ(stats.rendererValue, 5u);
  EXPECT_EQ(display->GetRenderer()->FrameTiming()->framesInLastSecond, 1u);
}

TEST_F(DisplayTest, APaintRequestPresentsTheWindowsSurfaceWhole) {
  Window own;
  display->SetRenderWindowForSurface(ovn::gfx::kWindowAdd, 1, own.Handle());
  ASSERT_TRUE(display->CmdCreateSurface(1, 4, 4, nullptr));
  const ovn::gfx::WindowRecord paint{own.Handle(), 0};
  // Nothing has been drawn on surface 1, so the present comes from the request alone. The record's
  // handle selects the surface, and the main window stays untouched.
  EXPECT_EQ(display->Flush(ovn::gfx::kFlushWindow, &paint, nullptr), 0);
  EXPECT_EQ(own.Presents(), 1u);
  EXPECT_EQ(window.Presents(), 0u);
}

TEST_F(DisplayTest, CopyBitmapReadsThroughAReadbackBitmapThatKnowsOfChanges) {
  ASSERT_TRUE(display->CmdCreateSurface(1, 4, 4, nullptr));
  // This read comes before the fill, so the green pixel read later shows that an earlier copy is
  // not handed out unchanged.
  EXPECT_EQ(Pixel(1, 0, 0), kBlack);
  const GfxColor green = Rgb(kGreen);
  const base::Rect rect{0, 0, 1, 1};
  ASSERT_EQ(ovn::gfx::CmdForSurface<&GfxSurface::SolidFill>(display.get(), &rect, &green, uint8_t{1}, nullptr), 0u);
  // The braces make a list holding the id 1, not a vector of one zero. The flush further down
  // empties the list of changed surfaces.
  EXPECT_EQ(display->ChangedReadbackSurfaces(), std::vector<uint32_t>{1});
  EXPECT_EQ(Pixel(1, 0, 0), kGreen);
  display->Flush(ovn::gfx::kFlushNormal, nullptr, nullptr);
  EXPECT_TRUE(display->ChangedReadbackSurfaces().empty());
  uint8_t bgrx[4];
  EXPECT_FALSE(display->CopyBitmap(7, {0, 0, 1, 1}, false, bgrx, 4, 0));
}

TEST_F(DisplayTest, TerminateClearsEverythingAndInitializeMayRunAgain) {
  ASSERT_TRUE(display->CmdCreateSurface(1, 4, 4, nullptr));
  EXPECT_TRUE(display->Terminate());
  EXPECT_EQ(display->GetSurface(1), nullptr);
  EXPECT_EQ(display->GetRenderer(), nullptr);
  EXPECT_EQ(display->GetDecodeBuffer(16), nullptr);
  // Terminate gave up the renderer, so a second start needs a new one; the window can be the same.
  ASSERT_TRUE(display->Initialize(MakeRenderer()));
  EXPECT_EQ(display->GetCurrentSurface()->Id(), 0u);
}

}  // namespace
}  // namespace displaytest

namespace displaytest {
namespace {

TEST(DisplayMapTest, TheMapOwnsDisplaysUntilTheyAreRemovedOrCleanedUp) {
  auto first = std::make_unique<ovn::gfx::Display>(ovn::gfx::DisplaySessionLink{}, ovn::gfx::kShareAll, nullptr);
  // Taken before the move, which leaves the unique_ptr empty. The display itself stays at this
  // address, and RemoveDisplay finds it by that; afterwards the pointer must not be followed.
  const ovn::gfx::GfxDisplay* firstAddress = first.get();
  ASSERT_TRUE(ovn::gfx::AddDisplay(std::move(first)));
  ASSERT_TRUE(ovn::gfx::AddDisplay(
      std::make_unique<ovn::gfx::Display>(ovn::gfx::DisplaySessionLink{}, ovn::gfx::kShareAll, nullptr)));
  // The exact count holds only if the process-wide map was empty when the test began, so other
  // tests must not leave displays in it.
  EXPECT_EQ(ovn::gfx::DisplayCount(), 2u);
  ovn::gfx::RemoveDisplay(firstAddress);
  EXPECT_EQ(ovn::gfx::DisplayCount(), 1u);
  ovn::gfx::CleanupDisplays();
  EXPECT_EQ(ovn::gfx::DisplayCount(), 0u);
  ovn::gfx::CleanupDisplays();  // an empty map only traces
  EXPECT_FALSE(ovn::gfx::AddDisplay(nullptr));
}

}  // namespace
}  // namespace displaytest

namespace displaytest {
namespace {

TEST_F(DisplayTest, ASlowFrameStillAllowsOneFramePerSecond) {
  // The time is planted in the renderer's total, which gives a slow frame without waiting for one.
  display->GetRenderer()->FrameTiming()->totalFrameTime.totalNs = 1500 * ovn::gfx::kNsPerMs;
  ovn::gfx::FrameStatistics stats;
  ASSERT_EQ(display->Flush(ovn::gfx::kFlushNormal, nullptr, &stats), 0);
  EXPECT_EQ(stats.fpsLimit, 1u);  // 1000 / 1500 frames a second, raised to 1
  EXPECT_EQ(stats.fps, 1u);
}

// Global because the listener below is a lambda without captures and gets a null context, so it
// has no other way to reach the lines.
std::vector<std::string> debugLines;

// Collects what the display writes to the debugger output while it lives.
class DebugOutput {
 public:
  DebugOutput() {
    // Cleared before the listener is set, so that lines from an earlier test are not counted.
    debugLines.clear();
    // The text is copied into a string, so the caller's buffer need not outlive the call.
    win32::SetDebugListener([](void*, const char* text) { debugLines.emplace_back(text); }, nullptr);
  }
  ~DebugOutput() { win32::SetDebugListener(nullptr, nullptr); }
  // A copy's destructor would take away the listener while the other object still relies on it.
  DebugOutput(const DebugOutput&) = delete;
  DebugOutput& operator=(const DebugOutput&) = delete;
};

constexpr int kTimingLineFrames = 30;

// Counted frames flushed until the first timing line, at most one interval; 0 when none came.
int FramesUntilTimingLine(ovn::gfx::Display& display) {
  // Only growth is looked at, so lines already collected do not matter.
  const size_t before = debugLines.size();
  ovn::gfx::FrameStatistics stats;
  for (int frame = 1; frame <= kTimingLineFrames; ++frame) {
    display.Flush(ovn::gfx::kFlushNormal, nullptr, &stats);
    if (debugLines.size() > before) return frame;
  }
  return 0;
}

TEST_F(DisplayTest, TheTimingLineIsWrittenEveryThirtyCountedFramesWhenSomeoneListens) {
  const DebugOutput output;
  // The count of frames is the process's: the first line tells where it stands.
  const int framesBefore = FramesUntilTimingLine(*display);
  // Any value from 1 to 30 is possible, depending on how many counted frames earlier tests
  // flushed; 0 would mean that a whole interval passed in silence.
  ASSERT_GT(framesBefore, 0);
  debugLines.clear();
  ovn::gfx::FrameStatistics stats;
  // Starting right after a line, 29 counted frames must stay silent. The flush without statistics
  // comes thirtieth, so if it were counted the line would appear too early and the next check
  // would fail.
  for (int frame = 0; frame < kTimingLineFrames - 1; ++frame) display->Flush(ovn::gfx::kFlushNormal, nullptr, &stats);
  display->Flush(ovn::gfx::kFlushNormal, nullptr, nullptr);  // not counted
  EXPECT_TRUE(debugLines.empty());
  display->Flush(ovn::gfx::kFlushNormal, nullptr, &stats);
  ASSERT_EQ(debugLines.size(), 1u);
  // rfind from position 0 can match at the start alone, so this is a prefix test. The averages are
  // zero because no picture was decoded.
  EXPECT_EQ(debugLines[0].rfind("KvxGraphics: Average time in ms. RLE = 0.000, JPEG =  0.000, H264 = 0.000", 0), 0u);
  // Every counted frame of this test fell in the last second: a thousandth of a percent each of 100000.
  const int frames = framesBefore + kTimingLineFrames;
  char rate[64];
  // With framesBefore = 30 there are 60 frames: 60 of 100000 is 0.06 percent, printed as 0.1. The
  // sum holds as long as the test finishes within a second.
  std::snprintf(rate, sizeof rate, "FPS limit = 100000, FPS = %d, %.1f pct", frames, frames / 1000.0);
  EXPECT_NE(debugLines[0].find(rate), std::string::npos) << debugLines[0];
}

TEST_F(DisplayTest, AListenerThatComesAfterUnheardFramesStillGetsTheTimingLine) {
  ovn::gfx::FrameStatistics stats;
  // The loop runs 31 times, one more than the interval, so at least one line falls due while
  // nobody listens. That must not keep the next one from being written.
  for (int frame = 0; frame <= kTimingLineFrames; ++frame) display->Flush(ovn::gfx::kFlushNormal, nullptr, &stats);
  const DebugOutput output;
  EXPECT_GT(FramesUntilTimingLine(*display), 0);
  // The helper stops at the first line, so one line, not a backlog, is what a late listener gets.
  EXPECT_EQ(debugLines.size(), 1u);
}

}  // namespace
}  // namespace displaytest
