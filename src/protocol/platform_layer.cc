#include "protocol/platform_layer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "base/ascii_text.h"
#include "protocol/capabilities/capability_record.h"
#include "protocol/engine_link.h"
#include "protocol/session_context.h"
#include "protocol/upstream/upstream_send_scope.h"
#include "trace/trace.h"
#include "win32/loader.h"
#include "win32/registry.h"

namespace {

// Timers are made with the engine's default period and disabled at once; their users set period and state.
constexpr uint32_t kTimerCreationPeriodMs = 10000;
// The graphics item whose answer tells whether the engine's graphics support the driver's extras.
constexpr uint32_t kGraphicsItem = 13;
constexpr uint32_t kGraphicsAnswerBytes = 16;
constexpr size_t kGraphicsFlagByte = 6;
constexpr size_t kGraphicsOkFlagByte = 10;
constexpr uint32_t kGraphicsOkMinimumItem = 10;
constexpr uint8_t kGraphicsFlagSet = 0xFF;
constexpr uint16_t kLengthPrefixBytes = 2;
constexpr auto kDirectWriteRetryDelay = std::chrono::milliseconds(1);
constexpr uint32_t kFullScalePercent = 100;
constexpr uint32_t kPointerImageBusy = 0x80000013;
constexpr uint16_t kDpiArraysBoth = 3;
constexpr uint32_t kModeObjectKind = 1;
// The direct write's fixed arguments around the priority.
constexpr uint32_t kDirectWriteReserved = 0;
constexpr uint32_t kDirectWriteOne = 1;
constexpr uint32_t kDirectWriteZero = 0;

const char kMtopModule[] = "OVNMTOP";
const char kCaptureHelperModule[] = "OVNSESSIONCAPTUREHELPER";
const char kQxiChannel[] = "OVNQXI";
constexpr uint32_t kChannelNameBytes = 8;
constexpr uint32_t kChannelByNameSize = 28;
constexpr uint32_t kChannelByNameOne = 1;
constexpr uint32_t kChannelByNameThree = 3;
constexpr uint32_t kQxiNoticeRequest = 79;
constexpr uint32_t kQxiNoticeBytes = 4;
constexpr uint32_t kCaptureTokenBytes = 256;
constexpr uint32_t kCaptureValidationRequest = 74;
constexpr uint32_t kCaptureValidationPayloadBytes = 264;
constexpr uint32_t kCaptureTokenFieldBytes = 128;
constexpr size_t kCaptureAnswerFlagOffset = 260;
constexpr size_t kCaptureAnswerTextOffset = 132;

// A local viewer of shared surfaces may be let in by the administrator; its token is configured beside the switch.
constexpr char16_t kViewerKey[] = u"Software\\Orvane\\YRA Client\\QxOssViewer";
constexpr char16_t kViewerSwitch[] = u"EnableQxOssViewer";
constexpr char16_t kViewerTokenValue[] = u"ViewerToken";
constexpr size_t kViewerTokenCharacters = 17;

const char kCaptureSection[] = "Server";
const char kCaptureKey[] = "WardvaleScreenCapture";

// The event callback registered by the engine (set-information class 41).
struct EventCallback {
  PlEventCallback function = nullptr;
  uint64_t context = 0;
};
EventCallback g_eventCallback;

void* PlAllocate(uint32_t size) {
  const engine::MemoryLibrary* memory = TheEngineLink().Memory();
  void* block = nullptr;
  if (!memory || !memory->allocate || memory->allocate(engine::kMemoryPool, size, &block) != 0) return nullptr;
  return block;
}

void* PlAllocateZeroed(uint32_t size) {
  void* block = PlAllocate(size);
  if (block) std::memset(block, 0, size);
  return block;
}

void* PlAllocateAlt(uint32_t /*ignored*/, uint32_t size) {
  const engine::MemoryLibrary* memory = TheEngineLink().Memory();
  void* block = nullptr;
  if (!memory || !memory->allocateSecond || memory->allocateSecond(engine::kMemoryPool, size, &block) != 0)
    return nullptr;
  return block;
}

uint32_t PlFree(void* block) {
  const engine::MemoryLibrary* memory = TheEngineLink().Memory();
  if (!memory || !memory->free) return engine::status::kNoEngineProcedures;
  return memory->free(engine::kMemoryPool, block);
}

void* PlCopy(void* destination, const void* source, size_t count) {
  return std::memcpy(destination, source, count);
}

void* PlFill(void* destination, int byte, size_t count) {
  return std::memset(destination, byte, count);
}

bool CreateTimer(void* context, engine::TimerCallback callback, engine::TimerHandle* handle) {
  const engine::TimerLibrary* timers = TheEngineLink().Timer();
  if (!timers || !timers->create || !handle) return false;
  if (timers->create(engine::kTimerKind, kTimerCreationPeriodMs, context, callback, handle) != 0 || !*handle) {
    DVQ_TRACE(DVQ_ERROR, "CreateTimer: the engine made no timer");
    return false;
  }
  if (timers->enable(*handle, false) != 0) {
    DVQ_TRACE(DVQ_ERROR, "CreateTimer: the new timer cannot be disabled");
    return false;
  }
  return true;
}

void PlDestroyTimer(engine::TimerHandle* handle) {
  const engine::TimerLibrary* timers = TheEngineLink().Timer();
  if (timers && timers->destroy && handle) timers->destroy(handle);
}

bool SetTimerPeriod(engine::TimerHandle handle, uint32_t milliseconds) {
  const engine::TimerLibrary* timers = TheEngineLink().Timer();
  if (timers && timers->setPeriod && timers->setPeriod(handle, milliseconds) == 0) return true;
  DVQ_TRACE(DVQ_ERROR, "SetTimerPeriod: %u ms refused", milliseconds);
  return false;
}

bool PlEnableTimer(engine::TimerHandle handle, bool enable) {
  const engine::TimerLibrary* timers = TheEngineLink().Timer();
  if (timers && timers->enable && timers->enable(handle, enable) == 0) return true;
  DVQ_TRACE(DVQ_ERROR, "PlEnableTimer: %s refused", enable ? "enable" : "disable");
  return false;
}

bool QueryGraphicsItem(uint32_t& item, uint8_t (&answer)[kGraphicsAnswerBytes]) {
  const engine::GraphicsLibrary* graphics = TheEngineLink().Graphics();
  item = kGraphicsItem;
  std::memset(answer, 0, sizeof answer);
  return graphics && graphics->queryItem && graphics->queryItem(&item, answer, sizeof answer) == 0;
}

bool PlQueryGraphicsValue() {
  uint32_t item = 0;
  uint8_t answer[kGraphicsAnswerBytes];
  return QueryGraphicsItem(item, answer) && answer[kGraphicsFlagByte] == kGraphicsFlagSet;
}

bool PlQueryGraphicsValueOk() {
  uint32_t item = 0;
  uint8_t answer[kGraphicsAnswerBytes];
  return QueryGraphicsItem(item, answer) && item > kGraphicsOkMinimumItem &&
         answer[kGraphicsOkFlagByte] == kGraphicsFlagSet;
}

uint32_t PlGetTime() {
  const engine::OsLibrary* os = TheEngineLink().Os();
  return os && os->currentTime ? os->currentTime() : 0;
}

void PlRaiseEvent(uint8_t code, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  const EventCallback callback = g_eventCallback;
  if (!callback.function) {
    DVQ_TRACE(DVQ_WARNING, "PlRaiseEvent: no event callback for event %u", code);
    return;
  }
  callback.function(callback.context, code, a, b, c, d, e);
}

uint32_t UpstreamPriority(uint32_t priority) {
  return priority == kUpstreamPriorityHigh || priority == kUpstreamPriorityHighest ? priority : kUpstreamPriorityNormal;
}

bool SendToServer(engine::DriverRecord* driver, const void* data, uint16_t length, uint32_t priority) {
  const uint32_t blockLength = uint32_t{length} + kLengthPrefixBytes;
  auto* block = static_cast<uint8_t*>(PlAllocate(blockLength));
  if (!block) {
    DVQ_TRACE(DVQ_ERROR, "SendToServer: no memory for %u bytes", blockLength);
    return false;
  }
  block[0] = static_cast<uint8_t>(length);
  block[1] = static_cast<uint8_t>(length >> 8);
  if (length) std::memcpy(block + kLengthPrefixBytes, data, length);
  engine::ChannelWriteRecord record{};
  record.priority = UpstreamPriority(priority);
  record.block = block;
  record.length = blockLength;
  // The block is the engine's once handed over, whatever the write answered.
  if (!WdSetInfo(driver, engine::wd_class::kChannelWrite, &record, sizeof record)) {
    DVQ_TRACE(DVQ_ERROR, "SendToServer: the write of %u bytes failed", blockLength);
    return false;
  }
  return true;
}

bool SendToServerDirect(engine::DriverRecord* /*driver*/, const void* data, uint16_t length, uint32_t priority) {
  for (;;) {
    const EngineLink& link = TheEngineLink();
    const engine::DirectWriteFunction write = link.directWrite;
    void* const context = link.writeContext;
    if (!write || !context) {
      DVQ_TRACE(DVQ_ERROR, "SendToServerDirect: no direct write");
      return false;
    }
    const uint32_t result = write(context, link.graphicsChannel, data, length, kDirectWriteReserved, kDirectWriteOne,
                                  UpstreamPriority(priority), kDirectWriteZero);
    if (result == engine::status::kSuccess) return true;
    if (result != engine::status::kWriteBusy && result != engine::status::kWriteBusyAgain) {
      DVQ_TRACE(DVQ_ERROR, "SendToServerDirect: the write failed with %u", result);
      return false;
    }
    if (UpstreamSenderStopping()) {
      DVQ_TRACE(DVQ_INFO, "SendToServerDirect: the sender stops; the busy write is given up");
      return false;
    }
    std::this_thread::sleep_for(kDirectWriteRetryDelay);
  }
}

void PlGetMonitorLayout(base::Rect* bounds) {
  if (bounds) *bounds = MonitorBoundingRect(KeptMonitorLayout());
}

QxCapabilityRecord::Edges EdgesOf(const engine::MonitorRect& rect) {
  return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

void PlGetMonitorInfo(QxSessionContext* session, QxCapabilityRecord* capabilities) {
  if (!session || !capabilities) return;
  engine::MonitorLayout layout{};
  if (!EngineQueryInfo(engine::engine_class::kMonitorLayout, &layout, engine::kLayoutRequest)) layout = {};
  FillMonitorInfo(layout, *session, *capabilities);
}

void PlUpdateGraphicsMode(QxSessionContext* session, const engine::ModeArgument* mode) {
  const engine::GraphicsLibrary* graphics = TheEngineLink().Graphics();
  uint64_t object = 0;
  if (!session || !graphics || !graphics->createModeObject ||
      graphics->createModeObject(kModeObjectKind, mode, &object) != 0) {
    DVQ_TRACE(DVQ_ERROR, "PlUpdateGraphicsMode: no mode object");
    return;
  }
  if (!WdSetInfo(session->driver, engine::wd_class::kModeObject, &object, sizeof object))
    DVQ_TRACE(DVQ_ERROR, "PlUpdateGraphicsMode: the mode object was refused");
}

bool PlSetPointer(engine::DriverRecord* driver, uint64_t image) {
  return WdSetInfo(driver, engine::wd_class::kPointerImage, &image, sizeof image);
}

uint32_t MonitorScale(const engine::MonitorLayout& layout, uint32_t index, bool scaleFlag) {
  const engine::MonitorEntry& monitor = layout.monitors[index];
  if (scaleFlag) return monitor.pointerScalePercent;
  if (layout.scaled) return monitor.scalePercent;
  return kFullScalePercent;
}

uint32_t CreateAndSetCursor(QxSessionContext* session, uint32_t hotSpotX, uint32_t hotSpotY, bool monochrome,
                            const void* firstData, const engine::PointerBitmapDescriptor* first, const void* secondData,
                            const engine::PointerBitmapDescriptor* second) {
  const EngineLink& link = TheEngineLink();
  if (!session) return 0;
  uint64_t srccWord = 0;
  if (link.sessionControl && link.sessionControl->pointerWord && link.sessionControl->pointerWord(&srccWord) != 0) {
    DVQ_TRACE(DVQ_INFO, "CreateAndSetCursor: the engine keeps the pointer");
    return 0;
  }
  engine::MonitorLayout& layout = KeptMonitorLayout();
  const bool scaleFlag = (monochrome ? layout.scaleMonochromePointers : layout.scaleColourPointers) != 0;
  if (scaleFlag && MonitorCount(layout) == 1) RefreshMonitorLayout(engine::kLayoutRequestForPointer);
  const uint32_t count = MonitorCount(layout);
  uint32_t scale = kFullScalePercent;
  if (count == 1) {
    scale = MonitorScale(layout, 0, scaleFlag);
  } else if (count > 1) {
    // The stand-in's session window has no pointer position of its own to place the pointer on a monitor, so the
    // pointer keeps its full scale, as when the position cannot be read.
    WdQueryClass6(session->driver);
  }
  const bool perMonitor = layout.scaled != 0 && count > 1;
  const engine::GraphicsLibrary* graphics = link.Graphics();
  uint64_t image = 0;
  const uint32_t result = graphics && graphics->createPointerImage
                              ? graphics->createPointerImage(hotSpotX, hotSpotY, firstData, first, secondData, second,
                                                             monochrome, srccWord, &image, scale, perMonitor)
                              : kPointerImageBusy;
  if (result != 0 || !image) {
    DVQ_TRACE(DVQ_ERROR, "CreateAndSetCursor: no pointer image (0x%x)", result);
    return 0;
  }
  if (!PlSetPointer(session->driver, image)) DVQ_TRACE(DVQ_ERROR, "CreateAndSetCursor: the pointer was refused");
  if (session->pointerImage && graphics->destroyPointerImage) graphics->destroyPointerImage(&session->pointerImage);
  session->pointerImage = image;
  return 0;
}

void* PlAllocateStaging(QxSessionContext* /*session*/, uint32_t /*size*/) {
  // The engine has no staging memory of its own: the decode ring comes from the allocator.
  return nullptr;
}

uint32_t PlNone() {
  return 0;
}

uint32_t PlFreeDecodeStaging(QxSessionContext* session) {
  if (!session) return 0;
  QxDecodeStaging& staging = session->decodeStaging;
  if (staging.ringStart) PlFree(staging.ringStart);
  staging.ringStart = nullptr;
  staging.ringSize = 0;
  return 0;
}

bool ProfileBoolean(const char* section, const char* key, bool defaultValue) {
  const engine::ProfileLibrary* profile = TheEngineLink().Profile();
  if (!profile || !profile->readBoolean) return defaultValue;
  return profile->readBoolean(section, key, defaultValue ? 1 : 0) != 0;
}

// The administrator's viewer switch; when it is on, the configured viewer token.
bool ViewerAdmitted(std::string* text) {
  constexpr DWORD kSwitchOn = 1;
  if (win32::ReadRegistryDword(HKEY_LOCAL_MACHINE, kViewerKey, kViewerSwitch) != kSwitchOn) return false;
  const std::optional<std::u16string> token =
      win32::ReadRegistryText(HKEY_LOCAL_MACHINE, kViewerKey, kViewerTokenValue, kViewerTokenCharacters);
  if (!token || token->size() != kViewerTokenCharacters) return false;
  if (text) *text = base::AsciiOf(*token);
  return true;
}

// Compares a presented token with the expected one in a time that does not tell how much of it was right.
bool TokensEqual(const std::string& presented, const char* expected) {
  const size_t expectedLength = std::strlen(expected);
  uint8_t difference = presented.size() == expectedLength ? 0 : 1;
  for (size_t i = 0; i < presented.size(); ++i)
    difference |= static_cast<uint8_t>(presented[i] ^ (i < expectedLength ? expected[i] : 0));
  return difference == 0;
}

bool PlValidateSessionCapture(QxSessionContext* session, uint32_t id, const char* module, const std::string& token,
                              std::string* text) {
  if (!session || !module || !*module) return false;
  if (std::strcmp(module, kCaptureHelperModule) == 0) {
    char expected[kCaptureTokenBytes] = {};
    if (!EngineQueryInfo(engine::engine_class::kCaptureToken, expected, sizeof expected)) return false;
    expected[sizeof expected - 1] = 0;
    if (token.empty() || !TokensEqual(token, expected)) return false;
    if (text) *text = "OK";
    return true;
  }
  // The payload holds 128 bytes of token: a longer one would be judged by its beginning alone.
  if (token.size() > kCaptureTokenFieldBytes) return false;
  const uint16_t channel = QueryChannelByName(session->driver, module);
  if (channel == 0) {
    DVQ_TRACE(DVQ_INFO, "ValidateConnectionV2: no channel %s", module);
    return ViewerAdmitted(text);
  }
  struct {
    uint64_t channel;
    uint32_t request;
    uint32_t size;
    uint8_t payload[kCaptureValidationPayloadBytes];
  } request{};
  request.channel = channel;
  request.request = kCaptureValidationRequest;
  request.size = kCaptureValidationPayloadBytes;
  std::memcpy(request.payload, &id, sizeof id);
  std::memcpy(request.payload + sizeof id, token.data(), std::min<size_t>(token.size(), kCaptureTokenFieldBytes));
  uint32_t accepted = 0;
  if (EngineSetInfo(engine::engine_class::kNeighbourChannel, &request, sizeof request))
    std::memcpy(&accepted, request.payload + kCaptureAnswerFlagOffset, sizeof accepted);
  if (!accepted) return ViewerAdmitted(text);
  if (text) {
    const char* answer = reinterpret_cast<const char*>(request.payload + kCaptureAnswerTextOffset);
    *text = std::string(answer, strnlen(answer, kCaptureAnswerFlagOffset - kCaptureAnswerTextOffset));
  }
  return true;
}

bool PlOpenMtopChannel(QxSessionContext* session, uint32_t id, const std::string& token, std::string* text) {
  return PlValidateSessionCapture(session, id, kMtopModule, token, text);
}

bool QueryWardvaleScreenCapture() {
  const bool enabled = ProfileBoolean(kCaptureSection, kCaptureKey, false);
  DVQ_TRACE(DVQ_INFO, "QueryWardvaleScreenCapture: %s", enabled ? "enabled" : "disabled");
  return enabled;
}

void PlQueryQxiChannel(QxSessionContext* session, uint8_t flag) {
  if (!session) return;
  const uint16_t channel = QueryChannelByName(session->driver, kQxiChannel);
  if (channel == 0) return;
  struct {
    uint64_t channel;
    uint32_t request;
    uint32_t size;
    uint8_t flag;
  } request{channel, kQxiNoticeRequest, kQxiNoticeBytes, flag};
  EngineQueryInfo(engine::engine_class::kNeighbourChannel, &request, sizeof request);
}

}  // namespace

void FillMonitorInfo(const engine::MonitorLayout& layout, const QxSessionContext& session, QxCapabilityRecord& record) {
  const uint32_t count = MonitorCount(layout);
  const bool scaled = layout.scaled != 0;
  auto& monitors = record.monitors;
  monitors.present = 1;
  monitors.count = static_cast<uint8_t>(count);
  monitors.primary = static_cast<uint8_t>(layout.primaryIndex);
  if (count == 0) return;
  auto& dpi = record.dpi;
  dpi.present = session.dpiHandling;
  if (dpi.present) {
    dpi.arrays = kDpiArraysBoth;
    dpi.count = static_cast<uint8_t>(count);
  }
  monitors.preferredLaunch = session.preferredLaunchMonitor;
  monitors.fourth = 1;
  for (uint32_t i = 0; i < count; ++i) {
    const engine::MonitorEntry& monitor = layout.monitors[i];
    monitors.first[i] = EdgesOf(scaled ? monitor.b : monitor.a);
    monitors.second[i] = EdgesOf(scaled ? monitor.d : monitor.c);
    if (dpi.present) {
      dpi.first[i] = monitor.dpi;
      dpi.second[i] = scaled ? kFullScalePercent : monitor.scalePercent;
    }
  }
}

PlatformLayerInterface* QxCreatePlatformLayer(uint32_t* requestedVersion) {
  uint32_t version = requestedVersion ? *requestedVersion : kPlatformLayerVersion2;
  if (version != kPlatformLayerVersion1 && version != kPlatformLayerVersion2) {
    version = kPlatformLayerVersion2;
    if (requestedVersion) *requestedVersion = version;
  }
  // Both versions get the whole record, so that no entry can lie outside it; a version-1 record leaves the
  // version-2 slots null.
  auto* platform = new (std::nothrow) PlatformLayerInterface{};
  if (!platform) return nullptr;
  platform->version = version;
  return platform;
}

void QxDestroyPlatformLayer(PlatformLayerInterface* platform) {
  if (platform && (platform->version == kPlatformLayerVersion1 || platform->version == kPlatformLayerVersion2))
    delete platform;
}

bool InitializePlatformLayer(PlatformLayerInterface** out, engine::DriverRecord* driver, PlSessionCallback sessionStart,
                             PlSessionCallback sessionNotify, PlSessionCallback frameEnd) {
  uint32_t version = kPlatformLayerVersion2;
  PlatformLayerInterface* platform = QxCreatePlatformLayer(&version);
  if (!platform || !out) {
    DVQ_TRACE(DVQ_ERROR, "InitializePlatformLayer: no platform layer");
    QxDestroyPlatformLayer(platform);
    return false;
  }
  platform->driver = driver;
  platform->sessionStart = sessionStart;
  platform->sessionNotify = sessionNotify;
  platform->frameEnd = frameEnd;
  platform->allocate = PlAllocate;
  platform->allocateZeroed = PlAllocateZeroed;
  platform->allocateAlt = PlAllocateAlt;
  platform->free = PlFree;
  platform->copy = PlCopy;
  platform->fill = PlFill;
  platform->createTimer = CreateTimer;
  platform->destroyTimer = PlDestroyTimer;
  platform->setTimerPeriod = SetTimerPeriod;
  platform->enableTimer = PlEnableTimer;
  platform->queryGraphicsValue = PlQueryGraphicsValue;
  platform->queryGraphicsValueOk = PlQueryGraphicsValueOk;
  platform->getTime = PlGetTime;
  platform->raiseEvent = PlRaiseEvent;
  platform->sendToServer = SendToServer;
  platform->getMonitorLayout = PlGetMonitorLayout;
  platform->getMonitorInfo = PlGetMonitorInfo;
  platform->updateGraphicsMode = PlUpdateGraphicsMode;
  platform->setPointer = PlSetPointer;
  platform->createAndSetCursor = CreateAndSetCursor;
  platform->allocateStaging = PlAllocateStaging;
  platform->none = PlNone;
  platform->freeDecodeStaging = PlFreeDecodeStaging;
  platform->openMtopChannel = PlOpenMtopChannel;
  if (platform->version >= kPlatformLayerVersion2) {
    platform->validateSessionCapture = PlValidateSessionCapture;
    platform->sendToServerDirect = SendToServerDirect;
    platform->queryWardvaleScreenCapture = QueryWardvaleScreenCapture;
    platform->queryQxiChannel = PlQueryQxiChannel;
  }
  *out = platform;
  return true;
}

engine::MonitorLayout& KeptMonitorLayout() {
  static engine::MonitorLayout layout{};
  return layout;
}

bool RefreshMonitorLayout(uint32_t requestKind) {
  engine::MonitorLayout fresh{};
  if (!EngineQueryInfo(engine::engine_class::kMonitorLayout, &fresh, requestKind)) return false;
  KeptMonitorLayout() = fresh;
  return true;
}

uint32_t MonitorCount(const engine::MonitorLayout& layout) {
  return std::min(layout.count, engine::kMaxMonitors);
}

base::Rect MonitorBoundingRect(const engine::MonitorLayout& layout) {
  base::Rect bounds;
  for (uint32_t i = 0; i < MonitorCount(layout); ++i) {
    const engine::MonitorRect& rect = layout.scaled ? layout.monitors[i].b : layout.monitors[i].a;
    bounds.left = std::min(bounds.left, rect.x);
    bounds.top = std::min(bounds.top, rect.y);
    bounds.right = std::max(bounds.right, rect.x + rect.width);
    bounds.bottom = std::max(bounds.bottom, rect.y + rect.height);
  }
  return bounds;
}

std::string GetModuleDirectoryA() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string whole(path, std::min<DWORD>(length, MAX_PATH));
  const size_t separator = whole.find_last_of("\\/");
  return separator == std::string::npos ? whole : whole.substr(0, separator);
}

void PlSetEventCallback(PlEventCallback callback, uint64_t context) {
  g_eventCallback = {callback, context};
}

uint16_t QueryChannelByName(engine::DriverRecord* driver, const char* name) {
  const size_t length = std::strlen(name);
  if (length >= kChannelNameBytes) return 0;
  engine::ChannelByNameRecord record{};
  record.size = kChannelByNameSize;
  record.one = kChannelByNameOne;
  record.three = kChannelByNameThree;
  std::memcpy(record.name, name, length);
  if (!WdQueryInfo(driver, engine::wd_class::kChannelByName, &record, sizeof record)) return 0;
  return record.channel;
}

bool WdQueryClass6(engine::DriverRecord* driver, uint32_t* value) {
  engine::PositionInfo info{};
  const bool answered = WdQueryInfo(driver, engine::wd_class::kPositionInfo, &info, sizeof info);
  if (value) *value = answered ? info.value : 0;
  return answered && info.available != 0 && info.notClientRelative == 0;
}
