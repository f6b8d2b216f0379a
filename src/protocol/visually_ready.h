#pragma once
// Visually-ready tracking: tells interested parties when the session's screen has become visually ready, either
// because the server has drawn (nearly) all of every monitor of the client after a start and drawing has paused, or
// because fifteen seconds have passed regardless.
//
// Each monitor has a grid of 16 x 16-pixel cells that drawing handlers mark; every end of frame evaluates the grids
// and may arm the fully-covered timer, whose expiry confirms readiness once no drawing is pending. All of the
// tracker's work runs under QxProtocolMutex, so it has no lock of its own: callers hold the mutex, the timer callbacks
// take it.
//
// Timers are destroyed while the mutex is held, even from inside their own callbacks. A callback still waiting for
// the mutex would make such a destroy wait for ever, so a callback never blocks on it: it tries the mutex until it
// gets it or its timer has been cancelled, and a cancelled callback does nothing.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "base/geometry.h"
#include "protocol/platform_timer.h"

struct QxSessionContext;
struct QxCapabilityRecord;

// Called with (session, registration id, kind).
using VisuallyReadyCallback = void (*)(QxSessionContext* session, uint32_t id, uint8_t kind);
using VisuallyReadyCallbacks = std::map<int, VisuallyReadyCallback>;

namespace visually_ready {
inline constexpr uint8_t kTrackingStarted = 1;
inline constexpr uint8_t kTrackingRestarted = 2;
inline constexpr uint8_t kReady = 3;

inline constexpr uint8_t kStartMode = 1;
inline constexpr uint8_t kRestartMode = 2;

inline constexpr uint8_t kNotDrawn = 0;
inline constexpr uint8_t kFill = 1;
inline constexpr uint8_t kBlitOrText = 2;
inline constexpr uint8_t kImage = 3;

inline constexpr int32_t kCellPixels = 16;
inline constexpr uint32_t kFailsafeMs = 15000;
inline constexpr uint32_t kSettleMs = 750;
inline constexpr uint32_t kRecheckMs = 1500;
inline constexpr uint32_t kBlackedOutMs = 2250;
inline constexpr uint32_t kFreshCellMs = 250;
inline constexpr uint32_t kCoveredPercent = 95;
inline constexpr uint32_t kBlackedOutPercent = 50;
}  // namespace visually_ready

class Qx2VisReady {
 public:
  struct Cell {
    uint8_t kind = visually_ready::kNotDrawn;
    uint32_t time = 0;
    uint32_t colour = 0;
  };
  // Drawn cells as the percentages count them.
  struct Tally {
    uint32_t drawn = 0;
    uint32_t black = 0;  // fills in colour 0
    uint32_t image = 0;
  };
  struct TimedTally {
    uint32_t time = 0;
    Tally tally;
  };
  struct Monitor {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
    std::vector<Cell> cells;  // row-major, columns x rows
    // The drawn cells, counted by the time they were marked, as they are marked: an evaluation adds up the times
    // that are still fresh instead of walking cells, so that an end of frame costs what changed. The two times that
    // marking took up last are kept in place, where the marks that follow find them at once (a buffer's marks share one
    // time, and the cells that they mark again mostly share another); the other times are in olderTimes. A time is
    // in one of the two, and no tally of olderTimes is empty.
    std::array<TimedTally, 2> recentTimes;  // the one that came in last first; an empty tally is a free place
    std::map<uint32_t, Tally> olderTimes;
    // The entry of a time taken out of olderTimes, kept for the next time that goes in, so that marking buffer after
    // buffer allocates nothing.
    std::map<uint32_t, Tally>::node_type spareTime;
    uint8_t reported = 0;
    uint8_t skip = 0;
    uint8_t changed = 0;
    uint32_t firstEvaluation = 1;
    uint32_t blackPercent = 0;
    uint32_t imagePercent = 0;
    uint32_t drawnPercent = 0;
  };

  explicit Qx2VisReady(QxSessionContext& session);
  ~Qx2VisReady();
  Qx2VisReady(const Qx2VisReady&) = delete;
  Qx2VisReady& operator=(const Qx2VisReady&) = delete;

  // (Re)starts tracking over the client's own monitors; a monitor without cells is passed over. With notify, every
  // registered callback hears the mode.
  void SignalStart(uint8_t mode, std::span<const base::Rect> monitors, bool notify);
  void SetCellRect(const base::Rect& rect, uint8_t kind);
  void SetCellRectByEdges(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t kind);
  void SetCurrentFillColor(uint8_t byte0, uint8_t byte1, uint8_t byte2);
  // The end-of-frame evaluation.
  void Notify();
  bool CheckAllSurfacesDrawn() const;
  void SetDone();
  void Clear();
  void StartFullyCoveredTimer(uint32_t milliseconds);

  bool Done() const { return done_ != 0; }
  bool Pending() const { return pending_ != 0; }
  const std::vector<Monitor>& Monitors() const { return monitors_; }

 private:
  struct TimerContext {
    Qx2VisReady* tracker = nullptr;
    std::atomic<bool> cancelled{false};
  };
  struct Timer {
    std::unique_ptr<TimerContext> context;
    PlatformTimer timer;
  };

  static void FailsafeTimer(void* context);
  static void FullyCoveredTimer(void* context);
  // Answers the tracker with QxProtocolMutex held, or null, without the mutex, once the timer has been cancelled.
  static Qx2VisReady* LockForCallback(TimerContext* context);
  bool StartTimer(Timer& timer, void (*callback)(void*), uint32_t milliseconds);
  static void DestroyTimer(Timer& timer);
  uint32_t Now() const;
  // The time a cell is stamped with: read at the first mark of a buffer and shared by the buffer's other marks up
  // to its next evaluation; read at every mark outside a dispatch. Freshness is judged in hundreds of milliseconds,
  // so a buffer's marks need no finer time.
  uint32_t MarkTime();
  void NotifyCallbacks(uint8_t kind);

  QxSessionContext& session_;
  Timer fullyCovered_;
  Timer failsafe_;
  uint8_t done_ = 0;
  uint8_t pending_ = 0;
  uint8_t restartMode_ = 0;
  uint32_t currentFillColour_ = 0;
  uint32_t markTime_ = 0;
  uint32_t markTimeSerial_ = 0;  // the buffer markTime_ was read in; 0 when it must be read again
  std::vector<Monitor> monitors_;
};

// The process-wide registry, guarded by QxProtocolMutex, which these take unless this thread holds it already. A
// callback runs with the mutex held and so must not register or unregister.
int Qx2RegisterVisuallyReadyCallback(VisuallyReadyCallback callback);
int Qx2UnregisterVisuallyReadyCallback(int id);
// A copy of the registry taken under QxProtocolMutex.
VisuallyReadyCallbacks SnapshotVisuallyReadyCallbacks();
// Calls each entry of a copy with (session, id, kind), without the mutex.
void NotifyVisuallyReadyCallbacks(QxSessionContext* session, const VisuallyReadyCallbacks& callbacks, uint8_t kind);

// The client's own monitors of a capability record's monitor section: the grid of a start never comes from sizes
// that the server sent.
std::vector<base::Rect> VisuallyReadyMonitors(const QxCapabilityRecord& client);

// The marks of drawing handlers, on the session's tracker when it has one; the caller holds QxProtocolMutex. Edges
// are cut to 32 bits, so that a far destination plus a size cannot wrap.
void MarkVisuallyDrawn(QxSessionContext& session, const base::Rect& rect, uint8_t kind);
void MarkVisuallyDrawn(QxSessionContext& session, int64_t left, int64_t top, int64_t right, int64_t bottom,
                       uint8_t kind);
