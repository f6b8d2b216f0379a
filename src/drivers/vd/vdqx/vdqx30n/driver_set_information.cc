// DriverSetInformation: the engine tells the driver of changes on the client side. The session window (class 8)
// is handled here; every class not handled is accepted and changes nothing.

#include "busy_count.h"
#include "driver_procedures.h"
#include "protocol/engine_link.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

uint32_t SetSessionWindow(QxSessionContext& session, void* windowRecord) {
  session.windowRecord = windowRecord;
  const engine::GraphicsLibrary* graphics = TheEngineLink().Graphics();
  if (windowRecord && graphics && graphics->createWindowObject)
    graphics->createWindowObject(windowRecord, &session.windowObject);
  if (!session.windowObject) return engine::status::kAllocationFailed;
  // The engine takes the object itself in the buffer's place.
  const engine::EngineLibrary* library = TheEngineLink().Engine();
  if (!library || !library->setInformation) return engine::status::kNoEngineProcedures;
  return library->setInformation(session.engineSession, engine::engine_class::kWindowObject,
                                 reinterpret_cast<void*>(session.windowObject), sizeof session.windowObject);
}

}  // namespace

uint32_t DriverSetInformation(engine::DriverRecord* driver, engine::SetInformationRequest* request, void* /*pointer*/) {
  const BusyScope busy(BusyProcedure::kSetInformation);
  QxSessionContext* session = SessionOf(driver);
  if (!session || !request) return engine::status::kSuccess;
  switch (request->informationClass) {
    case engine::driver_class::kSessionWindow:
      return SetSessionWindow(*session, request->buffer);
    default:
      DVQ_TRACE(DVQ_INFO, "DriverSetInformation: class %u ignored", request->informationClass);
      return engine::status::kSuccess;
  }
}
