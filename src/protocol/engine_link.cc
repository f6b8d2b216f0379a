/*
 * Carries calls from the driver into the engine's function tables and turns their statuses into
 * true or false. The WD calls go through the table hanging from the driver record, the engine
 * calls through the OVNENG library bound in the process-wide EngineLink. Load and the open
 * procedure must have filled that link first; until then its pointers are null and engine calls
 * answer false.
 */
#include "protocol/engine_link.h"

#include "trace/trace.h"

EngineLink& TheEngineLink() {
  static EngineLink link;
  return link;
}

const engine::EngineFunctionTable* VdGetEngineTable() {
  return TheEngineLink().functions;
}

// Checks each pointer on the way to the table, and the index, before reading an entry. An empty
// entry answers the same status as a missing table, so callers cannot tell the two apart.
uint32_t VdCallWdProcedure(engine::DriverRecord* driver, uint16_t index, engine::WdInformationRequest* request,
                           uint16_t* requestSize) {
  if (!driver || !driver->wdLink || !driver->wdLink->procedures || index >= engine::kWdProcedureCount)
    return engine::status::kNoEngineProcedures;
  const engine::WdProcedure procedure = driver->wdLink->procedures->entries[index];
  if (!procedure) return engine::status::kNoEngineProcedures;
  return procedure(driver->wdLink->wdHandle, request, requestSize);
}

namespace {
bool CallWd(const char* name, engine::DriverRecord* driver, uint16_t index, uint32_t informationClass, void* buffer,
            uint16_t length) {
  engine::WdInformationRequest request{};
  request.informationClass = informationClass;
  request.buffer = buffer;
  request.length = length;
  // The procedure takes the size by pointer, so it needs a variable of its own; whatever it writes
  // back is ignored.
  uint16_t requestSize = sizeof request;
  const uint32_t result = VdCallWdProcedure(driver, index, &request, &requestSize);
  if (result != engine::status::kSuccess) {
    DVQ_TRACE(DVQ_ERROR, "%s: class %u failed with %u", name, informationClass, result);
    return false;
  }
  return true;
}

bool CallEngine(bool set, uint32_t informationClass, void* buffer, uint32_t length) {
  const EngineLink& link = TheEngineLink();
  const engine::EngineLibrary* library = link.Engine();
  const engine::EngineInformation entry = !library ? nullptr
                                          : set    ? library->setInformation
                                                   : library->queryInformation;
  // An unbound library or an empty entry fails without a trace; only a call that the engine itself
  // refused is traced.
  if (!entry) return false;
  const uint32_t result = entry(link.engineSession, informationClass, buffer, length);
  if (result != engine::status::kSuccess) {
    DVQ_TRACE(DVQ_ERROR, "%s: engine class %u failed with %u", set ? "EngineSetInfo" : "EngineQueryInfo",
              informationClass, result);
    return false;
  }
  return true;
}
}  // namespace

bool WdQueryInfo(engine::DriverRecord* driver, uint32_t informationClass, void* buffer, uint16_t length) {
  return CallWd("WdQueryInfo", driver, engine::kWdQueryInformation, informationClass, buffer, length);
}

bool WdSetInfo(engine::DriverRecord* driver, uint32_t informationClass, void* buffer, uint16_t length) {
  return CallWd("WdSetInfo", driver, engine::kWdSetInformation, informationClass, buffer, length);
}

bool EngineQueryInfo(uint32_t informationClass, void* buffer, uint32_t length) {
  return CallEngine(false, informationClass, buffer, length);
}

bool EngineSetInfo(uint32_t informationClass, void* buffer, uint32_t length) {
  return CallEngine(true, informationClass, buffer, length);
}
