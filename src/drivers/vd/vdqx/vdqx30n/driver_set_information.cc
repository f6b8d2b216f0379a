// DriverSetInformation: the engine tells the driver of changes on the client side: the session window, the display
// mode and monitor layout, dimming, paint and seamless events, the session mode, the event callback, render windows
// of surfaces and the extra size of the decode ring. Every class not handled is accepted and changes nothing. It
// runs on engine threads between the buffers that the data thread dispatches. Buffers
// are the engine's: a class reads only the bytes that its length allows, and a short or null buffer changes nothing.

#include <cstring>
#include <mutex>

#include "busy_count.h"
#include "display/gfx_display.h"
#include "display/metrics.h"
#include "display_mode_change.h"
#include "driver_procedures.h"
#include "gfx/gfx_render.h"
#include "monitor_layout_change.h"
#include "protocol/decode_staging.h"
#include "protocol/engine_link.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

// The record's pointer itself is kept in the session, not a copy of what it points to. With a null
// record or no graphics library nothing is created, and an object that the session already holds
// is handed to the engine again. Only when there is no object at all does the call fail with
// kAllocationFailed.
uint32_t SetSessionWindow(QxSessionContext& session, void* windowRecord) {
  session.windowRecord = windowRecord;
  const engine::GraphicsLibrary* graphics = TheEngineLink().Graphics();
  if (windowRecord && graphics && graphics->createWindowObject)
    graphics->createWindowObject(windowRecord, &session.windowObject);
  if (!session.windowObject) return engine::status::kAllocationFailed;
  // The engine takes the object itself in the buffer's place.
  const engine::EngineLibrary* library = TheEngineLink().Engine();
  if (!library || !library->setInformation) return engine::status::kNoEngineProcedures;
  // The length is the size of the handle, matching the handle value that is passed where a buffer
  // address would stand.
  return library->setInformation(session.engineSession, engine::engine_class::kWindowObject,
                                 reinterpret_cast<void*>(session.windowObject), sizeof session.windowObject);
}

namespace set_class {
// Class numbers that this file names itself; the session window and paint classes come from
// engine::driver_class instead.
constexpr uint32_t kDisplayModeAgain = 2;
constexpr uint32_t kSessionMode = 35;
constexpr uint32_t kDisplayDescription = 37;
constexpr uint32_t kEventCallback = 41;
constexpr uint32_t kDecodeRingExtra = 42;
constexpr uint32_t kMonitorLayout = 43;
constexpr uint32_t kDim = 67;
constexpr uint32_t kGraphParam = 69;
constexpr uint32_t kSeamlessInfo = 70;
constexpr uint32_t kSeamlessMode = 71;
constexpr uint32_t kRenderSurface = 77;
}  // namespace set_class

// The mode is a 16-bit value at byte 4, so a request needs at least 6 bytes to change it.
constexpr uint32_t kSessionModeOffset = 4;
constexpr uint32_t kDimBytes = 8;
constexpr uint32_t kPaintBytes = sizeof(engine::PaintRequest);
constexpr uint32_t kGraphParamBytes = 56;
constexpr uint32_t kSeamlessInfoBytes = 8;
constexpr uint32_t kSeamlessModeBytes = 4;
// Type takes bytes 0 to 3, window 8 to 15 and surface 16 to 19; bytes 4 to 7 and 20 to 23 are not
// read.
constexpr uint32_t kRenderSurfaceBytes = 24;
constexpr uint32_t kRenderWindowAdd = 1;
constexpr uint32_t kRenderWindowRemove = 3;
constexpr size_t kDebugLineBytes = 200;
constexpr uint32_t kModeObjectKind = 1;

// The request's buffer as a value at offset, when the length holds it.
template <typename T>
bool ReadAt(const engine::SetInformationRequest& request, uint32_t offset, T& value) {
  // Reading a uint16_t at offset 4 needs a length of 6 or more. On false the caller's value is
  // untouched, so its initial value stands. The offsets are small constants, so the sum cannot
  // wrap.
  if (!request.buffer || request.length < offset + sizeof(T)) return false;
  // A copy instead of a cast, since the engine's buffer need not be aligned for T.
  std::memcpy(&value, static_cast<const uint8_t*>(request.buffer) + offset, sizeof(T));
  return true;
}

// Null while the session has no display. DimPicture checks for that itself; the graph parameter
// and seamless handlers pass the null on to the Gfx functions.
ovn::gfx::GfxRenderer* RendererOf(const QxSessionContext& session) {
  return session.display ? session.display->GetRenderer() : nullptr;
}

// A request too short for the mode leaves the old one in place and still reports success.
uint32_t SetSessionMode(QxSessionContext& session, const engine::SetInformationRequest& request) {
  uint16_t mode = 0;
  if (ReadAt(request, kSessionModeOffset, mode)) session.sessionMode = mode;
  return engine::status::kSuccess;
}

uint32_t SetEventCallback(const engine::SetInformationRequest& request) {
  uint64_t function = 0, context = 0;
  // Both words must be present, 16 bytes in all, before the callback is replaced; a function is
  // never installed without its context. A full request whose function word is zero passes a null
  // callback on.
  if (ReadAt(request, 0, function) && ReadAt(request, sizeof function, context))
    PlSetEventCallback(reinterpret_cast<PlEventCallback>(function), context);
  return engine::status::kSuccess;
}

uint32_t SetDecodeRingExtra(QxSessionContext& session, const engine::SetInformationRequest& request) {
  int32_t extra = 0;
  if (!ReadAt(request, 0, extra)) return engine::status::kSuccess;
  // The extra size takes effect only in a running session and is not stored for later otherwise.
  // The caller holds dispatchMutex, so no buffer is being dispatched while the ring is allocated
  // anew.
  if (session.runState == QxSessionContext::kRunning) AllocDecodeStaging(session, extra);
  return engine::status::kSuccess;
}

// The picture is shown again at once, dimmed or not, through a mode object of the surface's size.
void DimPicture(QxSessionContext& session, bool enable, uint16_t percentage) {
  ovn::gfx::GfxRenderer* renderer = RendererOf(session);
  ovn::gfx::GfxSurface* primary = session.display ? session.display->GetSurface(0) : nullptr;
  if (!renderer || !primary) return;
  // The dim state is set before the graphics library is checked. If no mode object can be made,
  // the state stays set and only the immediate repaint is skipped.
  renderer->RenderTarget()->Dim(enable, percentage);
  const engine::GraphicsLibrary* graphics = TheEngineLink().Graphics();
  if (!graphics || !graphics->createModeObject || !graphics->releaseModeObject) return;
  const engine::ModeArgument mode{0, primary->Width(), primary->Height()};
  uint64_t object = 0;
  // A nonzero status means failure, and there is then no object to release.
  if (const uint32_t status = graphics->createModeObject(kModeObjectKind, &mode, &object)) {
    DVQ_TRACE(DVQ_WARNING, "DriverSetInformation: no mode object to dim with (%u)", status);
    return;
  }
  // Present receives the address of the local variable, not the object's value, so the object is
  // released only after the call returns.
  renderer->Present(ovn::gfx::kPresentWindow, reinterpret_cast<uint64_t>(&object), primary);
  graphics->releaseModeObject(&object);
}

// The transport kind is recorded whatever the request's length.
uint32_t Dim(QxSessionContext& session, const engine::SetInformationRequest& request) {
  // This status stands unless the request is exactly 8 bytes long. The transport part below runs
  // either way and does not alter it.
  uint32_t status = engine::status::kUnknownClass;
  uint32_t enable = 0;
  uint16_t percentage = 0;
  // The enable flag is the 32-bit word at 0 and the percentage the 16-bit word at 4; bytes 6 and 7
  // are not read.
  if (request.length == kDimBytes && ReadAt(request, 0, enable) && ReadAt(request, 4, percentage)) {
    trace::DebugOutput(kDebugLineBytes, "VdQX::VdDimRequest: dim %s, dim percentage %d", enable ? "Enable" : "Disable",
                       percentage);
    DimPicture(session, enable != 0, percentage);
    status = engine::status::kSuccess;
  }
  // Stays zero when the query gives no answer, which selects TCP below.
  uint64_t transport = 0;
  WdQueryInfo(session.driver, engine::wd_class::kTransport, &transport, sizeof transport);
  ovn::gfx::SetTransportType(transport ? ovn::gfx::kTransportVeltra : ovn::gfx::kTransportTcp);
  return status;
}

uint32_t Paint(QxSessionContext& session, const engine::SetInformationRequest& request) {
  uint64_t window = 0, region = 0;
  // The length must match exactly here, unlike in the classes that accept a longer buffer. A
  // mismatch is reported as an unknown class, not ignored with success.
  if (request.length != kPaintBytes || !ReadAt(request, 0, window) || !ReadAt(request, sizeof window, region))
    return engine::status::kUnknownClass;
  trace::DebugOutput(kDebugLineBytes, "%s: VdQX::VdPaintEvent: hWND %p, region %p", "DriverSetInformation",
                     reinterpret_cast<void*>(window), reinterpret_cast<void*>(region));
  if (!session.display) return engine::status::kOpenFailed;
  // The record carries the window by value but the region as the address of its word at byte 8 of
  // the engine's buffer. It is therefore good only for the length of this call.
  const ovn::gfx::WindowRecord record{window, reinterpret_cast<uint64_t>(static_cast<uint8_t*>(request.buffer) + 8)};
  return session.display->Flush(ovn::gfx::kFlushWindow, &record, nullptr) == 0 ? engine::status::kSuccess
                                                                               : engine::status::kOpenFailed;
}

uint32_t SetGraphParam(QxSessionContext& session, const engine::SetInformationRequest& request) {
  if (request.length != kGraphParamBytes || !request.buffer) return engine::status::kUnknownClass;
  return GfxSetGraphParam(RendererOf(session), request.buffer) ? engine::status::kSuccess : engine::status::kOpenFailed;
}

uint32_t SetSeamlessInfo(QxSessionContext& session, const engine::SetInformationRequest& request) {
  uint64_t info = 0;
  if (request.length != kSeamlessInfoBytes || !ReadAt(request, 0, info)) return engine::status::kUnknownClass;
  trace::DebugOutput(kDebugLineBytes, "%s: VdQX::VdSeamlessInfo: SRCC_REGISTER_SEAMLESS: ppLvbWinInfo %p",
                     "DriverSetInformation", reinterpret_cast<void*>(info));
  // The word is passed on as a plain number; nothing here reads what it points to.
  GfxRegisterSeamless(RendererOf(session), info);
  return engine::status::kSuccess;
}

uint32_t SetSeamlessMode(QxSessionContext& session, const engine::SetInformationRequest& request) {
  uint32_t state = 0;
  if (request.length != kSeamlessModeBytes || !ReadAt(request, 0, state)) return engine::status::kUnknownClass;
  trace::DebugOutput(kDebugLineBytes, "%s :: VdQX::SeamlessModeEvt: seamless state %d.", "DriverSetInformation",
                     static_cast<int>(state));
  // Any nonzero state turns the mode on. The result is kept because the layout check runs even
  // when setting the mode failed, and it gets the raw state, not the flag.
  const bool set = GfxSetSeamlessMode(RendererOf(session), state != 0);
  CheckLayoutAfterSeamlessChange(session, state);
  return set ? engine::status::kSuccess : engine::status::kOpenFailed;
}

uint32_t SetRenderSurface(QxSessionContext& session, const engine::SetInformationRequest& request) {
  uint32_t type = 0, surface = 0;
  uint64_t window = 0;
  if (request.length != kRenderSurfaceBytes || !ReadAt(request, 0, type) || !ReadAt(request, 8, window) ||
      !ReadAt(request, 16, surface))
    return engine::status::kUnknownClass;
  trace::DebugOutput(kDebugLineBytes, "%s :: VdQX::VdRenderSurfaceInfo: messageType %d. surfaceId %d, window %p",
                     "DriverSetInformation", static_cast<int>(type), static_cast<int>(surface),
                     reinterpret_cast<void*>(window));
  // Types other than add and remove succeed without effect, even when there is no display, because
  // this test comes before the display check.
  if (type != kRenderWindowAdd && type != kRenderWindowRemove) return engine::status::kSuccess;
  if (!session.display) return engine::status::kOpenFailed;
  // The request's codes are mapped to the display's: add, 1, becomes 0 and remove, 3, becomes 1.
  session.display->SetRenderWindowForSurface(type == kRenderWindowAdd ? 0 : 1, surface, window);
  return engine::status::kSuccess;
}

}  // namespace

uint32_t DriverSetInformation(engine::DriverRecord* driver, engine::SetInformationRequest* request, void* pointer) {
  // Counting in must come before OpenSessionOf reads the closing flag. In the reverse order, close
  // could find no one counted and free the session between the two steps.
  const BusyScope busy(BusyProcedure::kSetInformation);
  QxSessionContext* session = OpenSessionOf(driver);
  // A call that arrives during or after close is answered with success and has no effect.
  if (!session || !request) return engine::status::kSuccess;
  // Between buffers: a buffer's INIT may replace the display, the capabilities and the decode ring that these
  // classes use, so none changes under a running command.
  const std::lock_guard betweenBuffers(session->dispatchMutex);
  switch (request->informationClass) {
    case set_class::kDisplayModeAgain:
      return ReannounceDisplayMode(*session);
    case engine::driver_class::kSessionWindow:
      return SetSessionWindow(*session, request->buffer);
    case set_class::kSessionMode:
      return SetSessionMode(*session, *request);
    case set_class::kDisplayDescription:
      return SetDisplayDescription(*session, *request);
    case set_class::kEventCallback:
      return SetEventCallback(*request);
    case set_class::kDecodeRingExtra:
      return SetDecodeRingExtra(*session, *request);
    case set_class::kMonitorLayout:
      // The only class that uses the third argument.
      return SetMonitorLayout(*session, *request, pointer);
    case set_class::kDim:
      return Dim(*session, *request);
    case engine::driver_class::kPaint:
      return Paint(*session, *request);
    case set_class::kGraphParam:
      return SetGraphParam(*session, *request);
    case set_class::kSeamlessInfo:
      return SetSeamlessInfo(*session, *request);
    case set_class::kSeamlessMode:
      return SetSeamlessMode(*session, *request);
    case set_class::kRenderSurface:
      return SetRenderSurface(*session, *request);
    default:
      // Success, not kUnknownClass, so the engine does not take an unhandled class for a failure.
      DVQ_TRACE(DVQ_INFO, "DriverSetInformation: class %u ignored", request->informationClass);
      return engine::status::kSuccess;
  }
}
