#pragma once
// The one record of a session, from driver open to close. DriverOpen makes it, fills the settings (ReadDriverSettings)
// and the capabilities, and frees it after the protocol teardown; the dispatcher, the handlers and the joins to the
// display take it as their first argument. The display code itself never sees it (it is given values and callbacks).
//
// Threads: the data thread runs one dispatch at a time (dispatchMutex); handlers run under QxProtocolMutex.
// Fields that other threads read while a session runs are atomics; see protocol_mutex.h for the lock order.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "display/cache/bitmap_cache.h"
#include "protocol/capabilities/capability_record.h"
#include "protocol/command_stream.h"
#include "protocol/commands/round_trip.h"
#include "protocol/commands/screen_capture.h"
#include "protocol/decode_staging.h"
#include "protocol/platform_memory.h"
#include "protocol/visually_ready.h"

namespace engine {
struct DriverRecord;
}
struct PlatformLayerInterface;
class QxEngineServices;
namespace ovn::gfx {
class GfxDisplay;
}
class LossTolerantComponent;
struct LossTolerantDeleter {
  void operator()(LossTolerantComponent* component) const;
};

// Words of the performance-counter block, counted from 0 (the counters refer to them by address).
enum class QxCounter : uint32_t {
  kFrameCount = 0,
  kH264ByteCount = 1,
  kCachedByteCount = 2,
  kFps = 3,
  kFpsLimit = 4,
  kTotalFrameTime = 5,
  kDecodeTimeRle = 6,
  kDecodeTimeJpeg = 7,
  kDecodeTimeH264 = 8,
  kDecodeTimeH265 = 9,
  kDecodeTimeAv1 = 10,
  kRenderTime = 11,
  kFlushTime = 12,
};
inline constexpr uint32_t kQxCounterCount = 13;

// The super-resolution support that capability probing copies in.
struct QxSuperResolution {
  uint8_t supported = 0;
  std::array<uint16_t, 7> parameters{};
  uint32_t last = 0;
};

struct QxSessionContext {
  static constexpr uint32_t kRunning = 2;  // runState while the drawing machinery runs
  static constexpr uint16_t kSuspendedSessionMode = 2;

  QxSessionContext() = default;
  QxSessionContext(const QxSessionContext&) = delete;
  QxSessionContext& operator=(const QxSessionContext&) = delete;

  std::atomic<uint32_t> runState{0};
  engine::DriverRecord* driver = nullptr;
  uint64_t engineSession = 0;
  QxEngineServices* engine = nullptr;  // owned by the driver, outlives the context
  void* windowRecord = nullptr;
  uint64_t windowObject = 0;
  uint32_t engineColourCode = 0;
  uint32_t sessionColourCode = 0;

  // Settings (ReadDriverSettings) and the cache limits derived from them.
  uint32_t windowsCacheBytes = 0;
  uint32_t cachePowerLimit = 0;
  uint32_t handlePowerLimit = 0;
  uint32_t maxObjectSizeLimit = 0;
  uint32_t chunkPower = 0;
  uint32_t ossSizePower = 0;
  uint8_t enableOss = 0;
  uint64_t pointerImage = 0;
  uint16_t sessionMode = 0;
  std::atomic<uint8_t> suspended{0};
  uint32_t stopwatchScale = 0;
  uint8_t enableAtomicDisplay = 0;
  uint8_t srccStateEnabled = 0;
  uint16_t preferredH264Profiles = 0;
  uint8_t preferredLaunchMonitor = 0;
  uint8_t ignoreParsingErrors = 0;
  uint8_t ignoreValidationErrors = 0;
  uint8_t ignoreExecutionErrors = 0;
  uint8_t enableFpsLimit = 0;
  uint8_t convertMonoCursorToColor = 0;
  uint32_t hbcCapBytes = 0;
  uint32_t preferredGraphicsMode = 0;
  uint32_t forceFrameAckSubchannel = 0;

  // The server's desktop, from INIT.
  uint32_t desktopWidth = 0;
  uint32_t desktopHeight = 0;
  uint32_t desktopColourCode = 0;  // the internal colour mode
  uint32_t echoValue = 0;
  uint8_t hashHandles = 0;  // capability 18 in force

  // The dispatcher's state.
  std::recursive_mutex dispatchMutex;  // one buffer at a time; the loss-tolerant payload re-enters on the same thread
  QxCommandStream commandStream;
  std::atomic<uint32_t> protocolStatus{0};
  uint8_t currentCommand = 0;
  uint8_t initSeen = 0;
  uint32_t handlerCount = 0;
  uint32_t drawCount = 0;
  uint8_t drewSinceFlush = 0;
  uint8_t frameEnded = 0;               // per buffer: an END_OF_FRAME ran
  uint8_t frameDrewAtEnd = 0;           // per buffer: and something had been drawn before it
  uint8_t insideLossTolerantFrame = 0;  // the dispatch runs a frame of the lossy path
  // A pointer hide held back until the next buffer shows whether a restore follows it.
  bool pointerHideDeferred = false;
  // Names the buffer being dispatched, 0 between buffers: the visually-ready marks of one buffer share one time.
  std::atomic<uint32_t> markSerial{0};
  uint32_t lastMarkSerial = 0;

  QxDecodeStaging decodeStaging;
  // Its geometry is the server's, from INIT; the session resources allocate and free its storage, which comes from
  // the engine through the platform layer.
  SessionEngineMemory engineMemory{*this};
  ovn::gfx::cache::QxBitmapCache bitmapCache{engineMemory};
  std::array<QxColor, 256> paletteArea{};
  // The lossy path, one of the session resources: null before INIT and after the stop.
  std::unique_ptr<LossTolerantComponent, LossTolerantDeleter> lossTolerant;
  // The screen captures being sent, another session resource.
  std::unique_ptr<ScreenCaptureWorkers> captureWorkers;
  // Made by the first drawing start, kept across stops, destroyed by the teardown; guarded by QxProtocolMutex.
  std::unique_ptr<Qx2VisReady> visReady;
  // The driver's own entry in the visually-ready registry, from open to close; -1 for none.
  int visuallyReadyCallbackId = -1;

  // Codec switches of capability probing.
  uint8_t enableH265 = 0;
  uint8_t enableAv1 = 0;
  uint32_t colourFormatSwitches = 0;
  QxSuperResolution superResolution;
  uint8_t imageScalingAllowed = 0;
  uint8_t dpiHandling = 0;

  ovn::gfx::GfxDisplay* display = nullptr;  // owned by the process-wide display map
  std::array<std::atomic<uint32_t>, kQxCounterCount> performanceCounters{};
  PlatformLayerInterface* platform = nullptr;
  QxCapabilityRecord capabilities;

  uint32_t lastPingRequestId = 0;
  QxRoundTrip roundTrip;
  uint8_t pendingPingRequest = 0;  // the next counted frame flush acknowledges lastPingRequestId
  uint8_t frameAcknowledge = 0;    // the loss-tolerant video context asked for frame acknowledgements
  uint8_t cap42Offered = 0;
  uint32_t cap46Value = 0;
  uint32_t cap47Value = 0;
  std::array<uint32_t, 256> stopwatchStarts{};

  void AddToCounter(QxCounter counter, uint32_t amount) {
    performanceCounters[static_cast<uint32_t>(counter)].fetch_add(amount, std::memory_order_relaxed);
  }
};

// The display, or null before the drawing machinery has made one.
inline ovn::gfx::GfxDisplay* GetSessionDisplay(const QxSessionContext& session) {
  return session.display;
}
