// DriverOpen: from a freshly bound engine session to a driver ready for the graphics channel.

#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "base/ascii_text.h"
#include "busy_count.h"
#include "data_arrival.h"
#include "driver_engine_services.h"
#include "driver_procedures.h"
#include "gfx/gfx_render.h"
#include "performance_counters.h"
#include "probing/decode_capability.h"
#include "protocol/capabilities/client_capabilities.h"
#include "protocol/driver_settings.h"
#include "protocol/engine_link.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "session_allocation.h"
#include "session_callbacks.h"
#include "trace/trace.h"
#include "win32/registry.h"

namespace {

// What the driver writes into the open procedure's size word.
constexpr uint16_t kOpenSizeWord = 48;
// Two trailing spaces bring the name to seven characters, so with the terminator the array fills
// eight bytes.
constexpr char kGraphicsChannelName[] = "OVNQX  ";
constexpr uint32_t kChannelMaskBits = 31;

constexpr uint32_t kSrccStateQuery = 4;
constexpr uint32_t kCap46AtOpen = 3;
// Windows builds from this one on get capability 47 with this value.
constexpr uint32_t kCap47Build = 18362;
constexpr uint32_t kCap47Value = 5;
constexpr char16_t kCurrentVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char16_t kBuildNumberValue[] = u"CurrentBuildNumber";
constexpr size_t kBuildNumberCharacters = 63;

// The table pointer starts null and is stored in any case, so a missing binder or a failed bind
// leaves sessionControl null. DriverOpen tests for that before it calls through the table.
void BindSessionControl() {
  EngineLink& link = TheEngineLink();
  const void* table = nullptr;
  if (link.functions && link.functions->bindLibrary)
    link.functions->bindLibrary(engine::library_name::kSessionControl, nullptr, &table);
  link.sessionControl = static_cast<const engine::SessionControlLibrary*>(table);
}

// Yields 0 when the value is missing, has any character that is not a digit, or overflows 32 bits.
// "19045" gives 19045, while "19045a" gives 0 because parsing stops before the end. Since 0 lies
// below kCap47Build, an unreadable build counts as an old one.
uint32_t WindowsBuildNumber() {
  const std::optional<std::u16string> text =
      win32::ReadRegistryText(HKEY_LOCAL_MACHINE, kCurrentVersionKey, kBuildNumberValue, kBuildNumberCharacters);
  if (!text) return 0;
  const std::string digits = base::AsciiOf(*text);
  uint32_t build = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), build);
  return error == std::errc() && end == digits.data() + digits.size() ? build : 0;
}

void QueryGraphicsChannel(engine::DriverRecord* driver, engine::DriverOpenParams* params) {
  engine::ChannelQueryRecord query{};
  query.name = kGraphicsChannelName;
  if (!WdQueryInfo(driver, engine::wd_class::kChannelNumber, &query, sizeof query))
    DVQ_TRACE(DVQ_ERROR, "DriverOpen: no channel number for the graphics channel");
  // Without an answer the driver goes on with what the record holds.
  TheEngineLink().graphicsChannel = query.channel;
  // Masking keeps the shift below 32, since a wider shift of a 32-bit value is undefined. Channel
  // 7 gives 0x80; channel 33 would wrap to bit 1 and give 0x2. The frame copies this mask into the
  // driver record after DriverOpen returns.
  params->channelMask = 1u << (query.channel & kChannelMaskBits);
}

// Must follow QueryGraphicsChannel, because the hook is registered for the channel number stored
// in the link. A refusal is only traced: the open goes on and writeContext keeps its former value.
void RegisterDataArrivalHook(engine::DriverRecord* driver) {
  engine::DataArrivalHookRecord hook{};
  hook.channel = TheEngineLink().graphicsChannel;
  hook.driver = driver;
  hook.hook = QxDataArrivalHook;
  if (WdSetInfo(driver, engine::wd_class::kDataArrivalHook, &hook, sizeof hook))
    TheEngineLink().writeContext = hook.writeContext;
  else
    DVQ_TRACE(DVQ_ERROR, "DriverOpen: the data-arrival hook was refused");
}

// The link's two direct-write fields change only when the query succeeds. Unlike the channel and
// hook queries, a failure here makes DriverOpen fail.
bool QueryDirectWrite(engine::DriverRecord* driver) {
  engine::DirectWriteQuery query{};
  if (!WdQueryInfo(driver, engine::wd_class::kDirectWrite, &query, sizeof query)) return false;
  TheEngineLink().directWrite = query.write;
  TheEngineLink().directWriteSecondWord = query.secondWord;
  return true;
}

// The first source that reports true ends the search, so policy outranks the ini setting, which
// outranks the user setting.
void SettleDpiHandling(QxSessionContext& session) {
  if (ReadDpiPolicy(session)) return;
  if (ReadDpiIniSetting(session)) return;
  ReadDpiUserSetting(session);
}

// An open that fails after the context was made gives back everything it took, so that nothing reaches the
// freed context: the data guard finds no session and drops what arrives.
void AbandonOpen(engine::DriverRecord* driver, QxSessionContext* session) {
  // Teardown needs a live context, so it comes before the delete, and the record lets go of the
  // pointer in between.
  QxSessionTeardown(*session);
  driver->session = nullptr;
  DeleteSessionContext(session);
  GfxUnloadTable();
  StopPerformanceCounters();
  trace::StopTracing();
}

}  // namespace

uint32_t DriverOpen(engine::DriverRecord* driver, engine::DriverOpenParams* params, uint16_t* sizeWord) {
  BindSessionControl();
  const BusyScope busy(BusyProcedure::kOpen);
  trace::StartTracing();
  StartPerformanceCounters();
  if (sizeWord) *sizeWord = kOpenSizeWord;

  QxSessionContext* session = NewSessionContext();
  if (!session) {
    // Only tracing and the counters have been started at this point, so they are undone here
    // without AbandonOpen, which needs a context.
    StopPerformanceCounters();
    trace::StopTracing();
    return engine::status::kAllocationFailed;
  }
  // The record gets its session before the data-arrival hook is registered, so data that arrives
  // during the open can already be matched to it.
  driver->session = session;
  session->runState = 0;
  session->driver = driver;
  session->engineSession = params->engineSession;
  session->engine = &DriverEngineServices();
  session->protocolStatus = 0;

  ReadDriverSettings(*session);
  GfxLoadTable(VdGetEngineTable(), params->engineSession);
  QueryGraphicsChannel(driver, params);
  RegisterDataArrivalHook(driver);
  PlatformLayerInterface* platform = nullptr;
  // A platform layer that fails to initialise does not end the open; session->platform is then
  // simply not assigned.
  if (InitializePlatformLayer(&platform, driver, QxSessionStart, QxSessionNotify, nullptr))
    session->platform = platform;

  const engine::SessionControlLibrary* control = TheEngineLink().sessionControl;
  session->srccStateEnabled = control && control->stateNotice && control->stateNotice(kSrccStateQuery) != 0;
  session->sessionMode = 0;
  session->suspended = 0;
  session->imageScalingAllowed = 1;
  session->dpiHandling = 1;
  session->cap42Offered = 1;
  session->cap46Value = kCap46AtOpen;
  // Build 19045 gives 5; build 17763, or one that could not be read, gives 0.
  session->cap47Value = WindowsBuildNumber() >= kCap47Build ? kCap47Value : 0;
  SetDecodeCapability(session);
  SettleDpiHandling(*session);
  InitDefaultClientCaps(session->capabilities, *session);
  RefreshMonitorLayout(engine::kLayoutRequest);

  if (!QueryDirectWrite(driver)) {
    DVQ_TRACE(DVQ_ERROR, "DriverOpen: no direct write");
    AbandonOpen(driver, session);
    return engine::status::kOpenFailed;
  }
  // Registered after the last step that can fail, so AbandonOpen has no callback to take back.
  session->visuallyReadyCallbackId = Qx2RegisterVisuallyReadyCallback(QxVisuallyReadyCallback);
  // A new session takes data again, also after an earlier session of this process was closed.
  DriverClosing().store(0);
  return engine::status::kSuccess;
}

QxSessionContext* SessionOf(const engine::DriverRecord* driver) {
  return driver ? static_cast<QxSessionContext*>(driver->session) : nullptr;
}

// The closing flag is shared by the whole process, and DriverOpen clears it as its last step.
// After an earlier close this therefore stays null until the new open has succeeded, even though
// driver->session is set sooner.
QxSessionContext* OpenSessionOf(const engine::DriverRecord* driver) {
  return DriverClosing().load() ? nullptr : SessionOf(driver);
}
