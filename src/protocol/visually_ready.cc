/*
 * Measures how much of each client monitor has been drawn and tells the registered callbacks when
 * the screen counts as ready. SignalStart lays out the grids and arms the failsafe timer; marks
 * then change cells and their per-time tallies together, and Notify turns the tallies into
 * percentages and may arm the fully-covered timer. That timer, or a later Notify while pending_ is
 * set, ends in SetDone, as does the failsafe timer. SetDone drops the grids and sets done_, after
 * which marks and evaluations do nothing until the next SignalStart.
 */
#include "protocol/visually_ready.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>

#include "protocol/capabilities/capability_record.h"
#include "protocol/platform_layer.h"
#include "protocol/protocol_mutex.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

using namespace visually_ready;

// How long a timer callback waits before it tries QxProtocolMutex again.
constexpr auto kLockRetry = std::chrono::milliseconds(1);

// lastId only grows, so ids start at 1 and one that was unregistered is not handed out again.
struct Registry {
  int lastId = 0;
  VisuallyReadyCallbacks callbacks;
};

// Guarded by QxProtocolMutex.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Rounds down: 2 of 3 cells give 66. cells must not be 0, which holds because SignalStart keeps no
// monitor without cells.
uint32_t Percent(uint32_t count, uint32_t cells) {
  return static_cast<uint32_t>(static_cast<float>(count) / static_cast<float>(cells) * 100.0f);
}

// The grid of a client monitor; no cells when it has no area or does not fit a signed 32-bit extent.
Qx2VisReady::Monitor MakeMonitor(const base::Rect& rect) {
  Qx2VisReady::Monitor monitor;
  const int64_t width = rect.Width();
  const int64_t height = rect.Height();
  if (width <= 0 || height <= 0 || width > std::numeric_limits<int32_t>::max() ||
      height > std::numeric_limits<int32_t>::max())
    return monitor;
  monitor.x = rect.left;
  monitor.y = rect.top;
  monitor.width = static_cast<int32_t>(width);
  monitor.height = static_cast<int32_t>(height);
  // Rounded up so that a partial cell at the edge is tracked too: 1920 x 1080 gives 120 columns
  // and 68 rows, the last row covering only 8 pixels.
  monitor.columns = static_cast<uint32_t>((width + kCellPixels - 1) / kCellPixels);
  monitor.rows = static_cast<uint32_t>((height + kCellPixels - 1) / kCellPixels);
  monitor.cells.assign(static_cast<size_t>(monitor.columns) * monitor.rows, {});
  return monitor;
}

using Tally = Qx2VisReady::Tally;

// What count cells of this kind and colour add.
Tally TallyOf(uint8_t kind, uint32_t colour, uint32_t count) {
  // Ten cells filled in colour 0 give {10, 10, 0}, ten image cells {10, 0, 10}; blits, text and
  // other fills add to drawn alone.
  if (kind == kNotDrawn) return {};
  return {count, kind == kFill && colour == 0 ? count : 0, kind == kImage ? count : 0};
}

void Add(Tally& to, const Tally& more) {
  to.drawn += more.drawn;
  to.black += more.black;
  to.image += more.image;
}

void Subtract(Tally& from, const Tally& less) {
  from.drawn -= less.drawn;
  from.black -= less.black;
  from.image -= less.image;
}

// Makes a time one of the recent ones: the one that came in earlier leaves for the older times.
Tally& MakeRecent(Qx2VisReady::Monitor& monitor, uint32_t time) {
  auto& recent = monitor.recentTimes;
  // An empty tally is simply overwritten, which keeps empty entries out of olderTimes.
  if (recent[1].tally.drawn != 0) {
    if (!monitor.spareTime) {
      monitor.olderTimes.emplace(recent[1].time, recent[1].tally);
    } else {
      monitor.spareTime.key() = recent[1].time;
      monitor.spareTime.mapped() = recent[1].tally;
      monitor.olderTimes.insert(std::move(monitor.spareTime));
    }
  }
  recent[1] = recent[0];
  recent[0] = {time, {}};
  // The time may have been used before; taking its entry out keeps each time in one place. With 30
  // and 20 recent and 10 older, asking for 10 moves 20 to olderTimes, leaves 10 and 30 recent, and
  // keeps the node of 10 as the spare.
  if (auto older = monitor.olderTimes.extract(time)) {
    recent[0].tally = older.mapped();
    monitor.spareTime = std::move(older);
  }
  return recent[0].tally;
}

// The tally of a time's cells.
Tally& TallyOfTime(Qx2VisReady::Monitor& monitor, uint32_t time) {
  // A free place still carries a time, 0 at first, so the tally is tested as well as the time.
  for (Qx2VisReady::TimedTally& recent : monitor.recentTimes)
    if (recent.tally.drawn != 0 && recent.time == time) return recent.tally;
  return MakeRecent(monitor, time);
}

void Count(Qx2VisReady::Monitor& monitor, uint32_t time, const Tally& cells) {
  // An empty tally stops here, since looking up its time could push a used one out of the recent
  // places.
  if (cells.drawn != 0) Add(TallyOfTime(monitor, time), cells);
}

void Uncount(Qx2VisReady::Monitor& monitor, uint32_t time, const Tally& cells) {
  // These cells were counted under this time when they were marked, so the unsigned counts do not
  // drop below zero. TallyOfTime brings the time into a recent place first, so a tally that
  // reaches zero does so there and not in olderTimes.
  if (cells.drawn != 0) Subtract(TallyOfTime(monitor, time), cells);
}

Tally AllCells(const Qx2VisReady::Monitor& monitor) {
  Tally cells;
  for (const Qx2VisReady::TimedTally& recent : monitor.recentTimes) Add(cells, recent.tally);
  for (const auto& [time, tally] : monitor.olderTimes) Add(cells, tally);
  return cells;
}

// The drawn cells marked less than kFreshCellMs before now, the clock's wrap included.
Tally FreshCells(const Qx2VisReady::Monitor& monitor, uint32_t now) {
  // The unsigned difference survives the wrap: a mark at 0xFFFFFFF0 seen at 100 is 116 ms old.
  const auto fresh = [now](uint32_t time) { return now - time < kFreshCellMs; };
  Tally cells;
  for (const Qx2VisReady::TimedTally& recent : monitor.recentTimes)
    if (fresh(recent.time)) Add(cells, recent.tally);
  const auto addTimes = [&](uint32_t first, uint32_t last) {
    for (auto at = monitor.olderTimes.lower_bound(first); at != monitor.olderTimes.end() && at->first <= last; ++at)
      Add(cells, at->second);
  };
  // The map is ordered by plain value, so a window across the wrap needs two ranges. At 1000 it is
  // 751 to 1000; at 100 oldest wraps to 4294967147, and the range from there to the maximum is
  // added to 0 to 100.
  const uint32_t oldest = now - (kFreshCellMs - 1);
  if (oldest <= now) {
    addTimes(oldest, now);
  } else {
    addTimes(oldest, std::numeric_limits<uint32_t>::max());
    addTimes(0, now);
  }
  return cells;
}

}  // namespace

Qx2VisReady::Qx2VisReady(QxSessionContext& session) : session_(session) {}

Qx2VisReady::~Qx2VisReady() {
  Clear();
}

uint32_t Qx2VisReady::Now() const {
  const auto getTime = PlatformEntry(session_.platform, &PlatformLayerInterface::getTime);
  // Without the clock entry marks and evaluations both get 0, so cells then count as fresh.
  return getTime ? getTime() : 0;
}

uint32_t Qx2VisReady::MarkTime() {
  const uint32_t serial = session_.markSerial.load(std::memory_order_relaxed);
  // Serial 0 reads the clock at each mark. Notify relies on this when it resets markTimeSerial_ to
  // 0: no later serial can match it.
  if (serial == 0 || serial != markTimeSerial_) {
    markTime_ = Now();
    markTimeSerial_ = serial;
  }
  return markTime_;
}

void Qx2VisReady::NotifyCallbacks(uint8_t kind) {
  // Walks the registry itself, not a copy, so the mutex must stay held throughout.
  for (const auto& [id, callback] : TheRegistry().callbacks) callback(&session_, static_cast<uint32_t>(id), kind);
}

void Qx2VisReady::SignalStart(uint8_t mode, std::span<const base::Rect> monitors, bool notify) {
  monitors_.clear();
  done_ = 0;
  pending_ = 0;
  restartMode_ = mode == kRestartMode;
  for (const base::Rect& rect : monitors) {
    Monitor monitor = MakeMonitor(rect);
    if (monitor.cells.empty()) {
      DVQ_TRACE(DVQ_WARNING, "SignalStart: monitor (%d, %d, %d, %d) has no cells, passed over", rect.left, rect.top,
                rect.right, rect.bottom);
      continue;
    }
    monitors_.push_back(std::move(monitor));
  }
  if (notify) NotifyCallbacks(mode);
  // Replaces an earlier failsafe timer, so the fifteen seconds count from the latest start. If no
  // monitor has cells, Notify finds nothing ready and this timer still ends the tracking.
  if (!StartTimer(failsafe_, &Qx2VisReady::FailsafeTimer, kFailsafeMs))
    DVQ_TRACE(DVQ_ERROR, "SignalStart: no failsafe timer");
}

void Qx2VisReady::SetCellRectByEdges(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t kind) {
  SetCellRect({left, top, right, bottom}, kind);
}

void Qx2VisReady::SetCellRect(const base::Rect& rect, uint8_t kind) {
  if (done_) return;
  for (Monitor& monitor : monitors_) {
    // Clipped in 64 bits, because a monitor's origin plus its extent can pass the 32-bit range.
    const int64_t left = std::max<int64_t>(rect.left, monitor.x);
    const int64_t top = std::max<int64_t>(rect.top, monitor.y);
    const int64_t right = std::min<int64_t>(rect.right, int64_t{monitor.x} + monitor.width);
    const int64_t bottom = std::min<int64_t>(rect.bottom, int64_t{monitor.y} + monitor.height);
    if (right <= left || bottom <= top) continue;
    monitor.changed = 1;
    const Cell marked{kind, MarkTime(), currentFillColour_};
    // A cell touched in part is marked whole: on a monitor at x = 0, pixels 10 to 40 mark columns
    // 0 to 2, since (40 + 15) / 16 is 3.
    const int64_t firstColumn = (left - monitor.x) / kCellPixels;
    const int64_t endColumn = std::min<int64_t>((right - monitor.x + kCellPixels - 1) / kCellPixels, monitor.columns);
    const int64_t firstRow = (top - monitor.y) / kCellPixels;
    const int64_t endRow = std::min<int64_t>((bottom - monitor.y + kCellPixels - 1) / kCellPixels, monitor.rows);
    // The cells drawn before leave the counts of their times, a run of cells of one time at once: the cells of a
    // rectangle were mostly marked together.
    Tally run;
    uint32_t runTime = 0;
    for (int64_t row = firstRow; row < endRow; ++row) {
      for (int64_t column = firstColumn; column < endColumn; ++column) {
        Cell& cell = monitor.cells[static_cast<size_t>(row * monitor.columns + column)];
        if (cell.kind != kNotDrawn) {
          if (cell.time != runTime) {
            Uncount(monitor, runTime, run);
            run = {};
            runTime = cell.time;
          }
          Add(run, TallyOf(cell.kind, cell.colour, 1));
        }
        cell = marked;
      }
    }
    // The loop gives back a run only when the time changes, so the last one is still owed here.
    Uncount(monitor, runTime, run);
    const auto count = static_cast<uint32_t>((endRow - firstRow) * (endColumn - firstColumn));
    // Every cell in the range now holds the new mark, so one addition covers them all and the
    // tallies again sum to the drawn cells of the grid.
    Count(monitor, marked.time, TallyOf(kind, marked.colour, count));
  }
}

void Qx2VisReady::SetCurrentFillColor(uint8_t byte0, uint8_t byte1, uint8_t byte2) {
  // 0x12, 0x34, 0x56 become 0x123456. Fills made while this is 0 count as black.
  currentFillColour_ = (uint32_t{byte0} << 16) | (uint32_t{byte1} << 8) | byte2;
}

void Qx2VisReady::Notify() {
  if (done_) return;
  const uint32_t now = Now();
  markTimeSerial_ = 0;  // marks after an end of frame are stamped anew
  for (Monitor& monitor : monitors_) {
    // Only monitors marked since the last evaluation are measured; the others keep their
    // percentages.
    if (!monitor.changed) continue;
    // The first evaluation after a start counts every drawn cell, whatever its age.
    const Tally counted = monitor.firstEvaluation == 1 ? AllCells(monitor) : FreshCells(monitor, now);
    const auto cells = static_cast<uint32_t>(monitor.cells.size());
    monitor.drawnPercent = Percent(counted.drawn, cells);
    monitor.blackPercent = Percent(counted.black, cells);
    monitor.imagePercent = Percent(counted.image, cells);
  }
  // Cleared on unchanged monitors too, so counting cells of any age belongs to the first
  // evaluation after a start, not to each monitor's first drawing.
  for (Monitor& monitor : monitors_) monitor.firstEvaluation = 0;

  bool ready = false;
  for (Monitor& monitor : monitors_) {
    if (!monitor.changed) continue;
    // After a plain start one covered monitor is enough to arm the timer; whether all are covered
    // is checked when it expires.
    if (!restartMode_) {
      if (!monitor.reported) ready = ready || monitor.drawnPercent >= kCoveredPercent;
      continue;
    }
    // The first drawing after a blackout lands here. It makes the monitor count again in
    // CheckAllSurfacesDrawn and gives it 1500 ms; reported then keeps coverage alone from starting
    // the timer again.
    if (monitor.skip) {
      monitor.skip = 0;
      StartFullyCoveredTimer(kRecheckMs);
      monitor.reported = 1;
    } else if (monitor.blackPercent >= kBlackedOutPercent) {
      // A blacked-out monitor: counted as filled, and looked at again once the timer has run.
      monitor.skip = 1;
      // Time 0 keeps the cells drawn for CheckAllSurfacesDrawn, which ignores age, while the
      // freshness count normally passes over them and so sees only what is drawn from now on.
      constexpr Cell kBlackFill{kFill, 0, 0};
      std::fill(monitor.cells.begin(), monitor.cells.end(), kBlackFill);
      // The tallies describe the old cells, so they must be emptied along with them before the
      // black fill is counted.
      monitor.recentTimes = {};
      monitor.olderTimes.clear();
      Count(monitor, kBlackFill.time,
            TallyOf(kBlackFill.kind, kBlackFill.colour, static_cast<uint32_t>(monitor.cells.size())));
      monitor.reported = 0;
      monitor.changed = 0;
      monitor.blackPercent = monitor.imagePercent = monitor.drawnPercent = 0;
      StartFullyCoveredTimer(kBlackedOutMs);
      // An earlier monitor may have set ready, which would replace the 2250 ms timer just started
      // with one of 750 ms.
      ready = false;
      break;
    } else if (monitor.imagePercent >= kCoveredPercent) {
      // Armed once per monitor, so further image frames do not keep pushing the expiry back.
      if (!monitor.reported) {
        StartFullyCoveredTimer(kSettleMs);
        monitor.reported = 1;
      }
    } else if (!monitor.reported) {
      ready = ready || monitor.drawnPercent >= kCoveredPercent;
    }
  }
  for (Monitor& monitor : monitors_) monitor.changed = 0;

  if (ready) {
    // The next expiry decides afresh, so an earlier one left pending is dropped. Each frame that
    // is ready restarts the 750 ms, which is how readiness waits for drawing to settle.
    pending_ = 0;
    StartFullyCoveredTimer(kSettleMs);
  } else if (pending_ && CheckAllSurfacesDrawn()) {
    // The timer had already run out while drawing was outstanding. This empties monitors_, so
    // nothing after it may use a monitor.
    SetDone();
  }
}

bool Qx2VisReady::CheckAllSurfacesDrawn() const {
  for (const Monitor& monitor : monitors_) {
    // A blacked-out monitor not drawn to since does not hold the others back.
    if (monitor.skip) continue;
    // Counts cells of any age, unlike most evaluations, so areas drawn once and then left alone
    // still count.
    if (Percent(AllCells(monitor).drawn, static_cast<uint32_t>(monitor.cells.size())) < kCoveredPercent) return false;
  }
  return true;
}

void Qx2VisReady::Clear() {
  DestroyTimer(fullyCovered_);
  DestroyTimer(failsafe_);
  monitors_.clear();
}

void Qx2VisReady::SetDone() {
  Clear();
  // Set before the callbacks run, so one that asks the tracker finds it done.
  done_ = 1;
  NotifyCallbacks(kReady);
}

void Qx2VisReady::StartFullyCoveredTimer(uint32_t milliseconds) {
  if (!StartTimer(fullyCovered_, &Qx2VisReady::FullyCoveredTimer, milliseconds))
    DVQ_TRACE(DVQ_ERROR, "StartFullyCoveredTimer: no timer of %u ms", milliseconds);
}

bool Qx2VisReady::StartTimer(Timer& timer, void (*callback)(void*), uint32_t milliseconds) {
  // There is one fully-covered timer for all monitors, so a new wait replaces the one running.
  DestroyTimer(timer);
  // Each start gets its own context, which lets a callback tell whether it still belongs to the
  // current timer. It is filled before Start, since the callback may run as soon as the timer
  // exists.
  timer.context = std::make_unique<TimerContext>();
  timer.context->tracker = this;
  if (timer.timer.Start(session_.platform, timer.context.get(), callback, milliseconds)) return true;
  // A context is kept only with a started timer; DestroyTimer takes its absence to mean that there
  // is nothing to destroy.
  timer.context.reset();
  return false;
}

void Qx2VisReady::DestroyTimer(Timer& timer) {
  if (!timer.context) return;
  // Cancelled first, so that a callback waiting for the mutex that our caller holds gives up and lets the destroy
  // return; from inside the timer's own callback the destroy does not wait at all.
  timer.context->cancelled = true;
  timer.timer.Enable(false);
  timer.timer.Destroy();
  // Freed last, because a callback reads it until Destroy has dealt with the timer.
  timer.context.reset();
}

Qx2VisReady* Qx2VisReady::LockForCallback(TimerContext* context) {
  std::mutex& mutex = QxProtocolMutex();
  while (!context->cancelled) {
    if (mutex.try_lock()) {
      // Checked again under the mutex: the timer may have been cancelled between the loop's test
      // and the lock. Timers are destroyed with the mutex held, so a context found live here stays
      // so until the callback lets go.
      if (!context->cancelled) return context->tracker;
      mutex.unlock();
      return nullptr;
    }
    std::this_thread::sleep_for(kLockRetry);
  }
  return nullptr;
}

void Qx2VisReady::FailsafeTimer(void* context) {
  auto* timerContext = static_cast<TimerContext*>(context);
  Qx2VisReady* tracker = LockForCallback(timerContext);
  if (!tracker) return;
  // LockForCallback has already taken the mutex; adopting it releases it on each return below.
  const QxProtocolLock lock(std::adopt_lock);
  if (tracker->failsafe_.context.get() != timerContext) {
    DVQ_TRACE(DVQ_WARNING, "FailsafeTimer: not the tracker's failsafe timer");
    return;
  }
  // Destroys this very timer and frees timerContext, which must not be read afterwards.
  tracker->SetDone();
}

void Qx2VisReady::FullyCoveredTimer(void* context) {
  auto* timerContext = static_cast<TimerContext*>(context);
  Qx2VisReady* tracker = LockForCallback(timerContext);
  if (!tracker) return;
  const QxProtocolLock lock(std::adopt_lock);
  if (tracker->fullyCovered_.context.get() != timerContext) {
    DVQ_TRACE(DVQ_WARNING, "FullyCoveredTimer: not the tracker's fully-covered timer");
    return;
  }
  tracker->fullyCovered_.timer.Enable(false);
  // With drawing outstanding the decision passes to the next Notify through pending_. If nothing
  // is outstanding but a monitor falls short of 95 percent, tracking goes on until a later frame
  // arms the timer again or the failsafe runs out.
  if (tracker->session_.drawCount != 0) {
    tracker->pending_ = 1;
  } else if (tracker->CheckAllSurfacesDrawn()) {
    tracker->SetDone();
  }
}

int Qx2RegisterVisuallyReadyCallback(VisuallyReadyCallback callback) {
  // Registered ids start at 1, so -1 cannot be taken for one.
  if (!callback) return -1;
  const QxProtocolLock lock;
  Registry& registry = TheRegistry();
  const int id = ++registry.lastId;
  registry.callbacks.emplace(id, callback);
  return id;
}

int Qx2UnregisterVisuallyReadyCallback(int id) {
  const QxProtocolLock lock;
  // An unknown id, or one already removed, gives 0 and changes nothing.
  return TheRegistry().callbacks.erase(id) ? 1 : 0;
}

VisuallyReadyCallbacks SnapshotVisuallyReadyCallbacks() {
  const QxProtocolLock lock;
  return TheRegistry().callbacks;
}

void NotifyVisuallyReadyCallbacks(QxSessionContext* session, const VisuallyReadyCallbacks& callbacks, uint8_t kind) {
  for (const auto& [id, callback] : callbacks) callback(session, static_cast<uint32_t>(id), kind);
}

std::vector<base::Rect> VisuallyReadyMonitors(const QxCapabilityRecord& client) {
  const auto& section = client.monitors;
  // The record's count is cut to kMaxMonitors before it is used as an index limit.
  const int count = std::min<int>(section.count, QxCapabilityRecord::kMaxMonitors);
  std::vector<base::Rect> monitors;
  monitors.reserve(count);
  for (int i = 0; i < count; ++i) {
    const QxCapabilityRecord::Edges& e = section.first[i];
    monitors.push_back({e.left, e.top, e.right, e.bottom});
  }
  return monitors;
}

void MarkVisuallyDrawn(QxSessionContext& session, const base::Rect& rect, uint8_t kind) {
  if (session.visReady) session.visReady->SetCellRect(rect, kind);
}

void MarkVisuallyDrawn(QxSessionContext& session, int64_t left, int64_t top, int64_t right, int64_t bottom,
                       uint8_t kind) {
  if (!session.visReady) return;
  // A left edge of 2147483000 plus a width of 1000 becomes 2147483647 rather than a negative right
  // edge that would make the rectangle empty.
  const auto cut = [](int64_t edge) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(edge, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  };
  session.visReady->SetCellRectByEdges(cut(left), cut(top), cut(right), cut(bottom), kind);
}
