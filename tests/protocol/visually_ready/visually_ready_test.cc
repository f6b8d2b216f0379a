/*
 * Drives a tracker that divides the client's monitors into cells of 16 pixels, keeps the latest
 * kind of drawing in each, and tells registered callbacks when enough is covered or a timer runs
 * out. A test marks rectangles, ends a frame so that the percentages are evaluated, then moves the
 * fixture's clock to fire the settle, recheck or failsafe timer. The tracker is used under the
 * protocol mutex, which the timer callbacks also need, so a test must release it before it
 * advances the clock on its own thread. What the callbacks hear goes to a global list with its own
 * mutex. The later tests compare the percentages with a plain walk over the cells.
 */
#include "protocol/visually_ready.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_platform_fixture.h"
#include "protocol/protocol_mutex.h"
#include "protocol/session_context.h"
#include "protocol/upstream/upstream_packets.h"

namespace {

using namespace visually_ready;

struct Heard {
  QxSessionContext* session;
  uint8_t kind;
};
// The callback has no user argument, so what it hears goes to globals. They have their own mutex
// because a timer can fire on a thread other than the test's.
std::mutex g_heardMutex;
std::vector<Heard> g_heard;

void Record(QxSessionContext* session, uint32_t, uint8_t kind) {
  std::lock_guard lock(g_heardMutex);
  g_heard.push_back({session, kind});
}

// A tracker on a real engine whose clock moves only when the test moves it.
class VisuallyReadyTest : public EnginePlatformTest {
 protected:
  VisuallyReadyTest() {
    session_.platform = platform_;
    session_.driver = &driver_;
    id_ = Qx2RegisterVisuallyReadyCallback(Record);
    std::lock_guard lock(g_heardMutex);
    // The list outlives each fixture, so what earlier tests heard is dropped here.
    g_heard.clear();
  }
  ~VisuallyReadyTest() override {
    {
      // The tracker is destroyed here and not left to the member's destructor, which would run
      // without the mutex. The inner block releases it before the callback is unregistered.
      std::lock_guard lock(QxProtocolMutex());
      tracker_.reset();
    }
    Qx2UnregisterVisuallyReadyCallback(id_);
  }

  void Start(uint8_t mode, std::vector<base::Rect> monitors) {
    std::lock_guard lock(QxProtocolMutex());
    tracker_ = std::make_unique<Qx2VisReady>(session_);
    tracker_->SignalStart(mode, monitors, true);
  }
  // This helper and its neighbours take the mutex themselves, so a test that already holds it must
  // call tracker_ directly.
  void Mark(const base::Rect& rect, uint8_t kind) {
    std::lock_guard lock(QxProtocolMutex());
    tracker_->SetCellRect(rect, kind);
  }
  void EndFrame() {
    std::lock_guard lock(QxProtocolMutex());
    // A count other than zero means that drawing is in progress and puts off the decision, so it
    // is cleared before the evaluation.
    session_.drawCount = 0;
    tracker_->Notify();
  }
  bool Done() {
    std::lock_guard lock(QxProtocolMutex());
    return tracker_->Done();
  }
  std::vector<uint8_t> Kinds() {
    std::lock_guard lock(g_heardMutex);
    std::vector<uint8_t> kinds;
    for (const Heard& heard : g_heard) {
      EXPECT_EQ(heard.session, &session_);
      kinds.push_back(heard.kind);
    }
    return kinds;
  }

  // Declared before the tracker, which refers to it, so that it is destroyed after it.
  QxSessionContext session_;
  std::unique_ptr<Qx2VisReady> tracker_;
  int id_ = 0;
};

const base::Rect kFullHd{0, 0, 1920, 1080};

TEST_F(VisuallyReadyTest, TheGridComesFromTheClientsMonitorsAndPassesOverThoseWithoutCells) {
  // A partial cell counts as a whole one: 1080 / 16 = 67.5 gives 68 rows, and the last monitor, 17
  // pixels wide and 16 high, gets 2 columns and 1 row. The second has no width, and the third has
  // its right edge left of its left edge.
  Start(kStartMode, {kFullHd, {1920, 0, 1920, 1080}, {1920, 0, 1900, 1080}, {1920, -8, 1937, 8}});
  std::lock_guard lock(QxProtocolMutex());
  const auto& monitors = tracker_->Monitors();
  ASSERT_EQ(monitors.size(), 2u) << "the empty and the inverted monitor are passed over";
  EXPECT_EQ(monitors[0].columns, 120u);
  EXPECT_EQ(monitors[0].rows, 68u);
  EXPECT_EQ(monitors[0].cells.size(), 120u * 68u);
  EXPECT_EQ(monitors[1].columns, 2u);
  EXPECT_EQ(monitors[1].rows, 1u);
  // A rectangle over both monitors marks each in its own cells.
  tracker_->SetCellRect({1900, -100, 1930, 4}, kBlitOrText);
  EXPECT_EQ(monitors[0].cells[117].kind, kNotDrawn);
  EXPECT_EQ(monitors[0].cells[118].kind, kBlitOrText);
  EXPECT_EQ(monitors[0].cells[119].kind, kBlitOrText);
  EXPECT_EQ(monitors[0].cells[120].kind, kNotDrawn) << "the second row is not touched";
  EXPECT_EQ(monitors[1].cells[0].kind, kBlitOrText);
  EXPECT_EQ(monitors[1].cells[1].kind, kNotDrawn);
  tracker_->SetCellRect({10, 10, 10, 500}, kFill);
  EXPECT_EQ(monitors[0].cells[0].kind, kNotDrawn) << "an empty rectangle marks nothing";
}

TEST_F(VisuallyReadyTest, TheMarksOfOneBufferShareOneTimeUntilAnEndOfFrame) {
  Start(kStartMode, {kFullHd});
  // Marks one cell and returns the time it was given. Each call uses a column of its own, so no
  // earlier time is overwritten. Mark has released the mutex by the time it is taken again here.
  const auto markCell = [this](int32_t column) {
    Mark({column * kCellPixels, 0, (column + 1) * kCellPixels, kCellPixels}, kFill);
    std::lock_guard lock(QxProtocolMutex());
    return tracker_->Monitors()[0].cells[column].time;
  };
  constexpr uint32_t kStep = 100;
  session_.markSerial = 7;  // a buffer being dispatched
  const uint32_t first = markCell(0);
  clock_.Advance(kStep);
  EXPECT_EQ(markCell(1), first);
  EndFrame();
  EXPECT_EQ(markCell(2), first + kStep) << "an end of frame takes the time anew";
  session_.markSerial = 8;  // the next buffer
  clock_.Advance(kStep);
  EXPECT_EQ(markCell(3), first + 2 * kStep);
  session_.markSerial = 0;  // outside a dispatch every mark reads the clock
  clock_.Advance(kStep);
  EXPECT_EQ(markCell(4), first + 3 * kStep);
  clock_.Advance(kStep);
  EXPECT_EQ(markCell(5), first + 4 * kStep);
}

TEST_F(VisuallyReadyTest, AFullScreenFillIsConfirmedByTheSettleTimer) {
  Start(kStartMode, {kFullHd});
  EXPECT_EQ(Kinds(), (std::vector<uint8_t>{kTrackingStarted}));
  Mark(kFullHd, kFill);
  EndFrame();
  {
    // The block ends before the clock moves: the settle callback needs this mutex, and holding it
    // across Advance would block the test for good.
    std::lock_guard lock(QxProtocolMutex());
    EXPECT_EQ(tracker_->Monitors()[0].drawnPercent, 100u);
  }
  clock_.Advance(kSettleMs - 1);
  EXPECT_FALSE(Done());
  clock_.Advance(1);
  EXPECT_TRUE(Done());
  EXPECT_EQ(Kinds(), (std::vector<uint8_t>{kTrackingStarted, kReady}));
  clock_.Advance(kFailsafeMs);
  EXPECT_EQ(Kinds().size(), 2u) << "readiness is told once; the failsafe went with the done tracker";
  EXPECT_EQ(engine_.TimersAlive(), 0u);
}

TEST_F(VisuallyReadyTest, DrawingInProgressDefersTheDecisionToTheNextFrameEnd) {
  Start(kStartMode, {kFullHd});
  Mark(kFullHd, kImage);
  EndFrame();
  {
    std::lock_guard lock(QxProtocolMutex());
    // Set after the frame's evaluation, so the settle timer finds drawing under way. It leaves the
    // decision pending, and the next frame end settles it at once, without another timer.
    session_.drawCount = 3;
  }
  clock_.Advance(kSettleMs);
  EXPECT_FALSE(Done());
  {
    std::lock_guard lock(QxProtocolMutex());
    EXPECT_TRUE(tracker_->Pending());
  }
  EndFrame();
  EXPECT_TRUE(Done());
}

TEST_F(VisuallyReadyTest, TooLittleDrawingWaitsForTheFailsafe) {
  Start(kStartMode, {kFullHd});
  Mark({0, 0, 1920, 1000}, kFill);  // 63 of 68 rows: 92 percent
  EndFrame();
  // No time has passed since Start, so this stops one millisecond before the failsafe. The settle
  // time goes by on the way without readiness, as 92 percent is not enough.
  clock_.Advance(kFailsafeMs - 1);
  EXPECT_FALSE(Done());
  clock_.Advance(1);
  EXPECT_TRUE(Done());
  EXPECT_EQ(Kinds(), (std::vector<uint8_t>{kTrackingStarted, kReady}));
}

TEST_F(VisuallyReadyTest, CellsCountOnlyWhileFreshAfterTheFirstEvaluation) {
  Start(kStartMode, {kFullHd});
  // 60 of 120 columns, exactly half. One cell is marked again after the wait, so the frame has a
  // fresh mark as well as old ones.
  Mark({0, 0, 960, 1080}, kFill);
  clock_.Advance(kFreshCellMs);
  Mark({0, 0, 16, 16}, kFill);
  EndFrame();
  std::lock_guard lock(QxProtocolMutex());
  EXPECT_EQ(tracker_->Monitors()[0].drawnPercent, 50u) << "the first evaluation counts old cells";
  // Now the right half and the one renewed cell are fresh: 4080 + 1 of 8160 cells, which truncates
  // to 50. The left half is exactly kFreshCellMs old, and that age already counts as stale.
  tracker_->SetCellRect({960, 0, 1920, 1080}, kFill);
  tracker_->Notify();
  EXPECT_EQ(tracker_->Monitors()[0].drawnPercent, 50u) << "the left half is 250 ms old";
  EXPECT_TRUE(tracker_->CheckAllSurfacesDrawn()) << "whatever their age, all cells are drawn";
}

TEST_F(VisuallyReadyTest, ACellDrawnAgainAndAgainCountsOnceWithItsLatestKind) {
  Start(kStartMode, {kFullHd});
  // The fill colour is 0 until it is set, so these fills count as black. The image that follows
  // must take them out of the black count as well as add itself to the image count.
  for (int i = 0; i < 3; ++i) Mark({0, 0, 960, 1080}, kFill);
  Mark({0, 0, 960, 1080}, kImage);
  EndFrame();
  std::lock_guard lock(QxProtocolMutex());
  EXPECT_EQ(tracker_->Monitors()[0].drawnPercent, 50u);
  EXPECT_EQ(tracker_->Monitors()[0].imagePercent, 50u);
  EXPECT_EQ(tracker_->Monitors()[0].blackPercent, 0u) << "the fills were overdrawn by an image";
}

TEST_F(VisuallyReadyTest, ABlackedOutMonitorIsRecheckedInRestartMode) {
  Start(kRestartMode, {kFullHd});
  EXPECT_EQ(Kinds(), (std::vector<uint8_t>{kTrackingRestarted}));
  {
    std::lock_guard lock(QxProtocolMutex());
    tracker_->SetCurrentFillColor(0, 0, 0);
    // 656 / 16 = 41 rows, and 41 / 68 truncates to 60 percent.
    tracker_->SetCellRect({0, 0, 1920, 656}, kFill);  // 41 of 68 rows: 60 percent black
    tracker_->Notify();
    const auto& monitor = tracker_->Monitors()[0];
    EXPECT_EQ(monitor.skip, 1u);
    EXPECT_EQ(monitor.drawnPercent, 0u);
    // The last cell lies in row 67, far below the fill, so only the black-out can have given it
    // this kind.
    EXPECT_EQ(monitor.cells.back().kind, kFill) << "every cell now counts as filled";
  }
  clock_.Advance(kBlackedOutMs - 1);
  EXPECT_FALSE(Done());
  clock_.Advance(1);
  EXPECT_TRUE(Done()) << "the blacked-out monitor is passed over by the check";
}

TEST_F(VisuallyReadyTest, DrawingOnAMonitorThatWasBlackedOutStartsTheRecheckTimer) {
  Start(kRestartMode, {kFullHd});
  {
    std::lock_guard lock(QxProtocolMutex());
    // Black without any colour being set, since the fill colour starts at 0. The monitor is
    // blacked out by the first Notify; the single coloured cell after it is enough to lift the
    // skip and arm the recheck.
    tracker_->SetCellRect(kFullHd, kFill);
    tracker_->Notify();
    tracker_->SetCurrentFillColor(1, 2, 3);
    tracker_->SetCellRect({0, 0, 16, 16}, kFill);
    tracker_->Notify();
    EXPECT_EQ(tracker_->Monitors()[0].skip, 0u);
    EXPECT_EQ(tracker_->Monitors()[0].reported, 1u);
    // The three components are packed with the first in the highest byte.
    EXPECT_EQ(tracker_->Monitors()[0].cells[0].colour, 0x010203u);
  }
  clock_.Advance(kRecheckMs - 1);
  EXPECT_FALSE(Done());
  clock_.Advance(1);
  EXPECT_TRUE(Done());
}

TEST_F(VisuallyReadyTest, TimersDestroyedUnderTheMutexWhileTheirCallbackWaitsDoNotDeadlock) {
  Start(kStartMode, {kFullHd});
  std::unique_lock lock(QxProtocolMutex());
  std::thread advance([this] { clock_.Advance(kFailsafeMs); });
  // The failsafe's callback now waits for the mutex; the destroy below must not wait for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Destroys the timers while the other thread's callback is blocked on the mutex held here. If
  // the destroy waited for that callback, neither side could go on.
  tracker_->Clear();
  EXPECT_FALSE(tracker_->Done());
  // Must come before the join: the other thread cannot finish until it gets the mutex.
  lock.unlock();
  advance.join();
  EXPECT_FALSE(Done()) << "a cancelled callback does nothing";
  EXPECT_EQ(Kinds(), (std::vector<uint8_t>{kTrackingStarted}));
}

// A handler that sends a capability update holds the mutex already: the restart must not take it again.
TEST_F(VisuallyReadyTest, ACapabilityUpdateRestartsTrackingOverTheRecordsMonitors) {
  session_.capabilities.enhancedModeChange = 1;
  {
    const QxProtocolLock lock;
    session_.visReady = std::make_unique<Qx2VisReady>(session_);
    session_.visReady->SignalStart(kStartMode, std::vector<base::Rect>{kFullHd}, true);
    session_.visReady->SetCellRect(kFullHd, kFill);
    session_.visReady->Notify();
  }
  // Lets the first tracking finish, so that the update below restarts a tracker that is already
  // done.
  clock_.Advance(kSettleMs);
  QxCapabilityRecord client;
  client.monitors.count = 2;
  client.monitors.first[0] = {0, 0, 1280, 720};
  client.monitors.first[1] = {1280, 0, 2560, 720};
  {
    const QxProtocolLock asAHandler;
    // The client record's monitors, not the old grid, must shape the restarted one: 1280 / 16 = 80
    // columns, with the second monitor starting at x 1280.
    SendCapsUpdatePacket(session_, MakeDisplayBlock(2560, 720), client);
    const auto& monitors = session_.visReady->Monitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[1].x, 1280);
    EXPECT_EQ(monitors[1].columns, 80u);
    EXPECT_FALSE(session_.visReady->Done());
  }
  EXPECT_EQ(Kinds(), (std::vector<uint8_t>{kTrackingStarted, kReady, kTrackingRestarted}));
  // Nothing is drawn on the new grid, so only the failsafe can report it ready.
  clock_.Advance(kFailsafeMs);
  EXPECT_EQ(Kinds().back(), kReady) << "the restart armed a new failsafe";
  const QxProtocolLock lock;
  // The fixture's destructor resets tracker_ but not this tracker, so it is destroyed here, under
  // the mutex.
  session_.visReady.reset();
}

TEST_F(VisuallyReadyTest, RegistrationAnswers) {
  EXPECT_EQ(Qx2RegisterVisuallyReadyCallback(nullptr), -1);
  EXPECT_EQ(Qx2UnregisterVisuallyReadyCallback(1 << 30), 0);
  // The same function may be registered twice; each registration has its own id and is called
  // separately.
  const int second = Qx2RegisterVisuallyReadyCallback(Record);
  EXPECT_EQ(second, id_ + 1);
  const VisuallyReadyCallbacks snapshot = SnapshotVisuallyReadyCallbacks();
  EXPECT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(Qx2UnregisterVisuallyReadyCallback(second), 1);
  EXPECT_EQ(Qx2UnregisterVisuallyReadyCallback(second), 0);
  // The snapshot was taken while both were registered, so removing one afterwards does not change
  // who is called.
  NotifyVisuallyReadyCallbacks(&session_, snapshot, kTrackingRestarted);
  EXPECT_EQ(Kinds(), (std::vector<uint8_t>{kTrackingRestarted, kTrackingRestarted})) << "the copy still has both";
}

}  // namespace

namespace {

// The percentages of a monitor as the rule has them, from a walk over every cell: cells drawn, fills in colour 0 and
// images, the stale ones left out unless it is the first evaluation.
struct Walked {
  uint32_t drawn, black, image, everDrawn;
};
// Must run before Notify when its result is to be compared, since the first evaluation counts
// cells of any age and Notify brings it to an end.
Walked Walk(const Qx2VisReady::Monitor& monitor, uint32_t now) {
  uint32_t drawn = 0, black = 0, image = 0, everDrawn = 0;
  for (const Qx2VisReady::Cell& cell : monitor.cells) {
    if (cell.kind == kNotDrawn) continue;
    ++everDrawn;
    // Unsigned subtraction keeps the age right across the wrap: marked at 0xFFFFFFF0 and read at
    // 0x10, a cell is 0x20 = 32 ms old.
    if (monitor.firstEvaluation != 1 && now - cell.time >= kFreshCellMs) continue;
    ++drawn;
    black += cell.kind == kFill && cell.colour == 0;
    image += cell.kind == kImage;
  }
  // Truncates, so 4081 of 8160 cells is 50. A monitor without cells would divide by zero, but the
  // tracker keeps none of those.
  const auto percent = [&](uint32_t count) { return uint32_t(float(count) / float(monitor.cells.size()) * 100.0f); };
  return {percent(drawn), percent(black), percent(image), percent(everDrawn)};
}

// Marks of every kind and colour, over and over the same cells, within one buffer and across many, while the clock
// runs on through its wrap: every end of frame gives the percentages that a walk over the cells gives.
TEST_F(VisuallyReadyTest, EveryEndOfFrameCountsAsAWalkOverTheCellsWould) {
  clock_.Advance((uint64_t{1} << 32) - 5000);  // the 32-bit time wraps during the test
  // The second monitor has 40 columns and 30 rows. Its top, 200, is not a multiple of 16, so rows
  // must be counted from the monitor's own corner and not from the desktop's.
  const std::vector<base::Rect> monitors{kFullHd, {1920, 200, 2560, 680}};
  Start(kStartMode, monitors);
  std::mt19937 random(21);
  const auto below = [&](uint32_t n) { return uint32_t(random() % n); };
  uint32_t evaluations = 0;
  for (int step = 0; step < 3000 && !Done(); ++step) {
    // Four of the eight values reach the default, so about half the steps draw and one in eight
    // ends a frame.
    switch (below(8)) {
      case 0:
        clock_.Advance(below(120));
        break;
      case 1:
        session_.markSerial = below(3);  // one buffer's marks share a time; 0 reads the clock at each
        break;
      case 2: {
        std::lock_guard lock(QxProtocolMutex());
        tracker_->SetCurrentFillColor(0, 0, uint8_t(below(2)));
        break;
      }
      case 3: {
        std::lock_guard lock(QxProtocolMutex());
        const auto& shown = tracker_->Monitors();
        std::vector<Walked> wanted;
        std::vector<uint8_t> changed;
        const auto now = uint32_t(clock_.NowMs());
        for (const auto& monitor : shown) {
          // The expected figures and the changed marks are read before Notify, while they still
          // describe what this evaluation will see.
          wanted.push_back(Walk(monitor, now));
          changed.push_back(monitor.changed);
        }
        session_.drawCount = 0;
        tracker_->Notify();
        ++evaluations;
        // Leaves only the switch; the loop's own Done check then ends the run. That check takes
        // the mutex, which the end of this case's block has released.
        if (tracker_->Done()) break;
        for (size_t i = 0; i < shown.size(); ++i) {
          // Only a monitor marked as changed has its percentages compared; the others may still
          // show those of an earlier evaluation.
          if (!changed[i]) continue;
          ASSERT_EQ(shown[i].drawnPercent, wanted[i].drawn) << "step " << step << ", monitor " << i;
          ASSERT_EQ(shown[i].blackPercent, wanted[i].black) << "step " << step << ", monitor " << i;
          ASSERT_EQ(shown[i].imagePercent, wanted[i].image) << "step " << step << ", monitor " << i;
        }
        const bool allDrawn = std::all_of(shown.begin(), shown.end(), [&](const auto& m) {
          // Coverage looks at cells of any age, so it uses everDrawn, and a blacked-out monitor is
          // passed over.
          return m.skip || Walk(m, now).everDrawn >= kCoveredPercent;
        });
        ASSERT_EQ(tracker_->CheckAllSurfacesDrawn(), allDrawn) << "step " << step;
        break;
      }
      default: {
        // The corner may lie up to 20 pixels outside the desktop, and width or height may be 0, so
        // clipping, empty rectangles and ones over both monitors all occur.
        const int32_t left = int32_t(below(2600)) - 20, top = int32_t(below(1100)) - 20;
        Mark({left, top, left + int32_t(below(500)), top + int32_t(below(300))}, uint8_t(1 + below(3)));
        break;
      }
    }
  }
  // About 3000 / 8 = 375 evaluations are to be expected; the bound catches a run that became ready
  // too early to have tested much.
  EXPECT_GT(evaluations, 200u);
}

// Times kept apart from the two recent ones are still fresh across the clock's wrap: strips marked one after the
// other, three just before it and three just after, four of them pushed out of the recent times, all count.
TEST_F(VisuallyReadyTest, CellsMarkedAroundTheClocksWrapAreFreshJustAfterIt) {
  // Brings the low 32 bits to exactly 100 ms before the wrap, wherever the clock stood.
  clock_.Advance((uint64_t{1} << 32) - (clock_.NowMs() & 0xFFFFFFFF) - 100);
  Start(kStartMode, {kFullHd});
  EndFrame();               // the first evaluation, which counts every cell whatever its age, is over
  session_.markSerial = 0;  // every mark reads the clock
  for (int32_t strip = 0; strip < 6; ++strip) {
    Mark({strip * 160, 0, (strip + 1) * 160, 1080}, kBlitOrText);  // at -100, -90, -80, then 10, 20, 30
    // The longer step after the third strip goes from -80 over the wrap to 10. Six strips of 10
    // columns cover 60 of 120, hence the 50 percent below; losing one strip would give 41.
    clock_.Advance(strip == 2 ? 90 : 10);
  }
  clock_.Advance(30);  // 70 ms past the wrap, 170 ms after the first strip
  EndFrame();
  std::lock_guard lock(QxProtocolMutex());
  const auto& monitor = tracker_->Monitors()[0];
  EXPECT_EQ(monitor.drawnPercent, Walk(monitor, uint32_t(clock_.NowMs())).drawn);
  EXPECT_EQ(monitor.drawnPercent, 50u);
}

// A blacked-out monitor counts as filled at time 0: what was marked before it leaves the counts, so that the next
// evaluation counts only what was drawn since.
TEST_F(VisuallyReadyTest, ABlackOutReplacesTheCountsOfWhatWasDrawnBefore) {
  Start(kRestartMode, {kFullHd});
  // Puts the present well past time 0, so that the blacked-out cells, which carry that time, are
  // stale in the next evaluation.
  clock_.Advance(1000);
  std::lock_guard lock(QxProtocolMutex());
  tracker_->SetCurrentFillColor(0, 0, 0);
  tracker_->SetCellRect({0, 0, 1920, 656}, kFill);  // 60 percent black
  tracker_->Notify();
  ASSERT_EQ(tracker_->Monitors()[0].skip, 1u);
  tracker_->SetCellRect({0, 0, 16, 16}, kFill);
  tracker_->Notify();
  const auto& monitor = tracker_->Monitors()[0];
  EXPECT_EQ(monitor.drawnPercent, Walk(monitor, uint32_t(clock_.NowMs())).drawn);
  // One fresh cell of 8160 truncates to 0. Had the 41 x 120 = 4920 earlier marks stayed in the
  // counts, this would still be 60.
  EXPECT_EQ(monitor.drawnPercent, 0u);
  EXPECT_EQ(monitor.blackPercent, 0u);
}

}  // namespace
