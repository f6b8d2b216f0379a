#include "session_callbacks.h"

#include <climits>
#include <cstring>
#include <memory>

#include "data_arrival.h"
#include "display/gfx_display.h"
#include "display/metrics.h"
#include "driver_procedures.h"
#include "gfx/bitmap_description.h"
#include "gfx/gfx_render.h"
#include "gfx/shared_gfx.h"
#include "mode_codes.h"
#include "performance_counters.h"
#include "protocol/engine_link.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "session_telemetry.h"
#include "telemetry/vdqx_telemetry.h"
#include "trace/trace.h"

namespace {

constexpr uint32_t kEndOfFrameMissingFlags = 0x10000;
constexpr uint32_t kMonitorInformationOn = 1;
constexpr uint32_t kMonitorInformationOff = 0;
constexpr uint16_t kRendererParamsVersion = 9;
constexpr uint32_t kTransportSecond = 2;
constexpr uint32_t kTransportFirst = 1;
// The server's mode-update style (capability 19) that asks for deferred mode updates.
constexpr uint32_t kServerDefersModeUpdates = 1;
constexpr uint32_t kModeUpdateStyleDeferred = 3;
constexpr uint32_t kModeUpdateStyleImmediate = 1;
constexpr uint32_t kSrccStateStopped = 2;
constexpr uint32_t kModeObjectKind = 1;
constexpr uint8_t kVisuallyReadyNotice = 3;
constexpr char kQxiChannel[] = "OVNQXI";
constexpr uint32_t kQxiStartRequest = 78;
constexpr uint16_t kCapabilitiesUpdateFlag = 1;

engine::DisplayModeRecord g_displayMode{};

uint32_t ModeCodeOfColourCode(uint32_t colourCode) {
  switch (colourCode) {
    case ovn::gfx::kColorMode4Bpp:
      return mode_code::k4Bits;
    case ovn::gfx::kColorMode8Bpp:
      return mode_code::k8Bits;
    case ovn::gfx::kColorMode16Bpp:
      return mode_code::k16Bits;
    case ovn::gfx::kColorMode24Bpp:
      return mode_code::k24Bits;
    case ovn::gfx::kColorMode30Bpp:
      return mode_code::k30Bits;
    default:
      return mode_code::k32Bits;
  }
}

uint32_t TransportKind(engine::DriverRecord* driver) {
  uint64_t word = 0;
  return WdQueryInfo(driver, engine::wd_class::kTransport, &word, sizeof word) && word != 0 ? kTransportSecond
                                                                                            : kTransportFirst;
}

struct Box {
  int64_t left = INT32_MAX;
  int64_t top = INT32_MAX;
  int64_t right = INT32_MIN;
  int64_t bottom = INT32_MIN;
  void Add(const engine::MonitorRect& rect) {
    left = std::min<int64_t>(left, rect.x);
    top = std::min<int64_t>(top, rect.y);
    right = std::max<int64_t>(right, int64_t{rect.x} + rect.width);
    bottom = std::max<int64_t>(bottom, int64_t{rect.y} + rect.height);
  }
  int64_t Width() const { return right - left; }
  int64_t Height() const { return bottom - top; }
};

// On a scaled layout whose scaled box is the server's desktop, the window takes the unscaled size.
void AdjustForScaledLayout(const QxSessionContext& session, uint32_t& width, uint32_t& height) {
  if (!KeptMonitorLayout().scaled) return;
  RefreshMonitorLayout(engine::kLayoutRequest);
  const engine::MonitorLayout& layout = KeptMonitorLayout();
  Box unscaled, scaled;
  for (uint32_t i = 0; i < MonitorCount(layout); ++i) {
    unscaled.Add(layout.monitors[i].a);
    scaled.Add(layout.monitors[i].b);
  }
  if (scaled.Width() == session.desktopWidth && scaled.Height() == session.desktopHeight) {
    DVQ_TRACE(DVQ_INFO, "QxSessionStart: scaled layout, window %lldx%lld", static_cast<long long>(unscaled.Width()),
              static_cast<long long>(unscaled.Height()));
    width = static_cast<uint32_t>(unscaled.Width());
    height = static_cast<uint32_t>(unscaled.Height());
  }
}

void AnnounceAndUpdateMode(QxSessionContext& session, uint32_t width, uint32_t height, uint32_t modeCode) {
  engine::DisplayModeRecord before{}, after{};
  WdQueryInfo(session.driver, engine::wd_class::kDisplayMode, &before, sizeof before);
  AnnounceDisplayMode(session.driver, width, height, session.desktopWidth, session.desktopHeight, modeCode,
                      session.capabilities.capabilitiesUpdate != 0);
  WdQueryInfo(session.driver, engine::wd_class::kDisplayMode, &after, sizeof after);
  if (std::memcmp(&before, &after, sizeof before) != 0) return;
  const engine::GraphicsLibrary* graphics = TheEngineLink().Graphics();
  const engine::ModeArgument mode{0, before.width, before.height};
  uint64_t object = 0;
  if (!graphics || !graphics->createModeObject || graphics->createModeObject(kModeObjectKind, &mode, &object) != 0 ||
      !object)
    return;
  DVQ_TRACE(DVQ_INFO, "QxSessionStart: the engine kept its mode; mode object sent");
  WdSetInfo(session.driver, engine::wd_class::kModeObject, &object, sizeof object);
}

std::shared_ptr<ovn::gfx::GfxRenderer> TakeRenderer(const ovn::gfx::RendererParams& params) {
  return ovn::gfx::make_shared_gfx(GfxInitRenderer(&params));
}

void InitializeDisplay(QxSessionContext& session, ovn::gfx::GfxDisplay& display) {
  ovn::gfx::RendererParams params{};
  params.window = session.windowRecord ? reinterpret_cast<uint64_t>(*static_cast<void**>(session.windowRecord)) : 0;
  params.width = session.desktopWidth;
  params.height = session.desktopHeight;
  params.textTracking = session.capabilities.textTracking.present;
  params.profile = session.capabilities.profile.value;
  params.colorCode = session.desktopColourCode;
  params.version = kRendererParamsVersion;
  params.imageScalingAllowed = session.imageScalingAllowed;
  params.softwareFallback = 0;
  params.transport = TransportKind(session.driver);
  for (std::shared_ptr<ovn::gfx::GfxRenderer> renderer = TakeRenderer(params); renderer;
       renderer = TakeRenderer(params)) {
    if (display.Initialize(renderer)) return;
    display.Terminate();
    if (params.softwareFallback) {
      DVQ_TRACE(DVQ_ERROR, "QxSessionStart: cannot recover from failure.");
      return;
    }
    DVQ_TRACE(DVQ_WARNING, "QxSessionStart: Retry with warp rendering.");
    params.softwareFallback = 1;
  }
  DVQ_TRACE(DVQ_ERROR, "QxSessionStart: the renderer library gave no renderer");
}

void NotifyNeighbourChannel(QxSessionContext& session) {
  if (const auto notice = PlatformEntryV2(session.platform, &PlatformLayerInterface::queryQxiChannel))
    notice(&session, 0);
  const uint16_t channel = QueryChannelByName(session.driver, kQxiChannel);
  if (!channel) return;
  // The request has no payload; its size word says so, and no byte of the record is left unwritten.
  struct {
    uint64_t channel;
    uint32_t request;
    uint32_t payloadSize;
  } request{channel, kQxiStartRequest, 0};
  EngineQueryInfo(engine::engine_class::kNeighbourChannel, &request, sizeof request);
}

}  // namespace

uint16_t BitsPerPixelOfModeCode(uint32_t modeCode) {
  // Indexed by the mode code.
  constexpr uint16_t kBits[] = {4, 8, 16, 24, 30, 32};
  return modeCode < std::size(kBits) ? kBits[modeCode] : kBits[std::size(kBits) - 1];
}

uint32_t ModeCodeOfBitsPerPixel(uint32_t bitsPerPixel) {
  // The lowest depth of each mode code, from the deepest down.
  constexpr struct {
    uint32_t fromBits;
    uint32_t modeCode;
  } kDepths[] = {{32, mode_code::k32Bits},
                 {30, mode_code::k30Bits},
                 {24, mode_code::k24Bits},
                 {15, mode_code::k16Bits},
                 {5, mode_code::k8Bits}};
  for (const auto& depth : kDepths)
    if (bitsPerPixel >= depth.fromBits) return depth.modeCode;
  return mode_code::k4Bits;
}

const engine::DisplayModeRecord& AnnouncedDisplayMode() {
  return g_displayMode;
}

void AnnounceDisplayMode(engine::DriverRecord* driver, uint32_t width, uint32_t height, uint32_t desktopWidth,
                         uint32_t desktopHeight, uint32_t modeCode, bool capabilitiesUpdate) {
  g_displayMode = engine::DisplayModeRecord{};
  g_displayMode.width = width;
  g_displayMode.height = height;
  g_displayMode.bitsPerPixel = BitsPerPixelOfModeCode(modeCode);
  g_displayMode.flags = capabilitiesUpdate ? kCapabilitiesUpdateFlag : 0;
  g_displayMode.desktopWidth = desktopWidth;
  g_displayMode.desktopHeight = desktopHeight;
  WdSetInfo(driver, engine::wd_class::kDisplayMode, &g_displayMode, sizeof g_displayMode);
}

void QxSessionStart(engine::DriverRecord* driver) {
  QxSessionContext* session = SessionOf(driver);
  if (!session) return;
  VdqxTelemetry::Instance().UpdateTelemetryClientID();
  uint32_t width = session->desktopWidth;
  uint32_t height = session->desktopHeight;
  const uint32_t modeCode = ModeCodeOfColourCode(session->desktopColourCode);
  const EngineLink& link = TheEngineLink();

  if (session->capabilities.monitors.present) {
    uint32_t on = kMonitorInformationOn;
    EngineSetInfo(engine::engine_class::kMonitorInformation, &on, sizeof on);
  }
  if (!session->capabilities.endOfFrame && link.sessionControl && link.sessionControl->setFlags)
    link.sessionControl->setFlags(kEndOfFrameMissingFlags);
  AdjustForScaledLayout(*session, width, height);
  AnnounceAndUpdateMode(*session, width, height, modeCode);
  if (session->engineSession == 0 && link.sessionControl && link.sessionControl->windowObjectNotice)
    link.sessionControl->windowObjectNotice(session->windowObject);

  if (!session->display) {
    DVQ_TRACE(DVQ_WARNING, "QxSessionStart: no display");
    return;
  }
  InitializeDisplay(*session, *session->display);
  BindPerformanceCounters(*session);
  ovn::gfx::InitializeMetrics(TransportKind(driver));
  ResetUnreliablePath(driver);
  EngineSetInfo(engine::engine_class::kModeUpdateStyle, nullptr,
                session->capabilities.modeUpdateStyle == kServerDefersModeUpdates ? kModeUpdateStyleDeferred
                                                                                  : kModeUpdateStyleImmediate);
  NotifyNeighbourChannel(*session);
  VdqxTelemetry::Instance().StartTelemetry(MakeSessionTelemetry(*session));
}

void QxSessionNotify(engine::DriverRecord* driver) {
  QxSessionContext* session = SessionOf(driver);
  if (!session) return;
  if (session->capabilities.monitors.present) {
    uint32_t off = kMonitorInformationOff;
    EngineQueryInfo(engine::engine_class::kMonitorInformation, &off, sizeof off);
  }
  const EngineLink& link = TheEngineLink();
  if (session->srccStateEnabled && link.sessionControl && link.sessionControl->stateNotice)
    link.sessionControl->stateNotice(kSrccStateStopped);
}

void QxVisuallyReadyCallback(QxSessionContext* session, uint32_t registration, uint8_t kind) {
  if (!session) {
    DVQ_TRACE(DVQ_WARNING, "QxVisuallyReadyCallback: no session");
    return;
  }
  // The registry serves every session of the process: each driver instance answers for its own session only.
  if (static_cast<int>(registration) != session->visuallyReadyCallbackId) return;
  uint32_t value = 0;
  if (WdQueryClass6(session->driver, &value) && value == 0) {
    DVQ_TRACE(DVQ_INFO, "QxVisuallyReadyCallback: the engine is not ready for the notice");
    return;
  }
  const EngineLink& link = TheEngineLink();
  if (kind == kVisuallyReadyNotice && link.errorCallback)
    link.errorCallback(session->engineSession, engine::error_code::kVisuallyReady);
}
