// The frame: the exported Load, the table of driver procedures, the binding of the engine's helper libraries at
// open, and the optional Morvalink library around a session.

#include <cstring>

#include "driver_procedures.h"
#include "protocol/engine_link.h"
#include "trace/boundary.h"
#include "trace/trace.h"
#include "win32/loader.h"

// The module's one export; the engine finds everything else through the table it fills.
extern "C" __attribute__((visibility("default"))) uint32_t Load(engine::DriverLinkRecord* link);

namespace {

uint32_t VdUnload(engine::DriverRecord* driver, engine::DriverLinkRecord* link);
uint32_t VdOpenFrame(engine::DriverRecord* driver, engine::DriverOpenParams* params, uint16_t* sizeWord);
uint32_t VdCloseFrame(engine::DriverRecord* driver);
uint32_t VdInfoFrame(engine::DriverRecord* driver, engine::DriverInfoRequest* request, uint16_t* sizeWord);
uint32_t VdPollFrame(engine::DriverRecord* driver);
uint32_t VdQueryInformationFrame(engine::DriverRecord* driver, engine::QueryInformationRequest* request);
uint32_t VdSetInformationFrame(engine::DriverRecord* driver, engine::SetInformationRequest* request, void* pointer);

constexpr engine::DriverProcedureTable kProcedures{Load,
                                                   VdUnload,
                                                   VdOpenFrame,
                                                   VdCloseFrame,
                                                   VdInfoFrame,
                                                   VdPollFrame,
                                                   VdQueryInformationFrame,
                                                   VdSetInformationFrame};

// The module's data area, zero at load.
engine::DriverRecord g_driverRecord{};

using InitMorvalinkProcedure = uint32_t (*)(const void* engineLibrary, uint64_t engineSession);
using DeinitMorvalinkProcedure = void (*)();

// The optional Morvalink library, loaded by name for the length of a session.
struct Morvalink {
  HMODULE module = nullptr;
  InitMorvalinkProcedure init = nullptr;
  DeinitMorvalinkProcedure deinit = nullptr;
};
Morvalink g_morvalink;

constexpr char kMorvalinkModule[] = "morvalink.dll";

void LoadMorvalink() {
  g_morvalink.module = LoadLibraryA(kMorvalinkModule);
  if (!g_morvalink.module) return;
  g_morvalink.init = reinterpret_cast<InitMorvalinkProcedure>(GetProcAddress(g_morvalink.module, "InitMorvalink"));
  g_morvalink.deinit =
      reinterpret_cast<DeinitMorvalinkProcedure>(GetProcAddress(g_morvalink.module, "DeinitMorvalink"));
  const EngineLink& link = TheEngineLink();
  if (g_morvalink.init)
    g_morvalink.init(link.libraries[static_cast<uint32_t>(HelperLibrary::kEngine)], link.engineSession);
}

void ReleaseMorvalink() {
  if (g_morvalink.deinit) g_morvalink.deinit();
  if (g_morvalink.module) FreeLibrary(g_morvalink.module);
  g_morvalink = Morvalink{};
}

void BindHelperLibraries() {
  EngineLink& link = TheEngineLink();
  if (!link.functions || !link.functions->bindLibrary) return;
  // Whether a library bound is found out where it is used: its slot stays null.
  for (uint32_t i = 0; i < kHelperLibraryCount; ++i)
    link.functions->bindLibrary(kHelperLibraryNames[i], nullptr, &link.libraries[i]);
}

}  // namespace

uint32_t Load(engine::DriverLinkRecord* link) {
  return trace::AtBoundary("Load", engine::status::kNoEngineProcedures, [link] {
    link->procedureCount = engine::kDriverProcedureCount;
    link->procedures = &kProcedures;
    link->driver = &g_driverRecord;
    TheEngineLink().functions = link->engineFunctions;
    return engine::status::kSuccess;
  });
}

namespace {

uint32_t VdUnload(engine::DriverRecord* /*driver*/, engine::DriverLinkRecord* link) {
  return trace::AtBoundary("DriverUnload", engine::status::kSuccess, [link] {
    if (!link) return engine::status::kSuccess;
    link->procedureCount = 0;
    link->procedures = nullptr;
    link->driver = nullptr;
    return engine::status::kSuccess;
  });
}

uint32_t OpenFrame(engine::DriverRecord* driver, engine::DriverOpenParams* params, uint16_t* sizeWord) {
  BindHelperLibraries();
  EngineLink& link = TheEngineLink();
  link.keptWord = params->keptWord;
  link.errorCallback = params->errorCallback;
  link.engineSession = params->engineSession;
  LoadMorvalink();
  *driver = engine::DriverRecord{};
  driver->wdLink = params->wdLink;
  const uint32_t result = DriverOpen(driver, params, sizeWord);
  driver->channelMask = params->channelMask;
  return result;
}

uint32_t CloseFrame(engine::DriverRecord* driver) {
  const uint32_t result = DriverClose(driver);
  ReleaseMorvalink();
  return result;
}

uint32_t DriverGetLastError(engine::DriverRecord* driver, void* buffer) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::memcpy(bytes, &driver->lastError, sizeof driver->lastError);
  bytes[sizeof driver->lastError] = 0;  // an empty error text
  return engine::status::kSuccess;
}

uint32_t QueryInformationFrame(engine::DriverRecord* driver, engine::QueryInformationRequest* request) {
  if (request->informationClass != engine::driver_class::kLastError) return DriverQueryInformation(driver, request);
  if (!request->buffer || request->length < engine::kLastErrorAnswerBytes) return engine::status::kBufferTooSmall;
  const uint32_t result = DriverGetLastError(driver, request->buffer);
  request->bytesReturned = engine::kLastErrorAnswerBytes;
  return result;
}

// The procedures as the engine calls them: nothing that a procedure throws reaches the engine, which learns of it
// as a failed call.
constexpr uint32_t kProcedureFailed = engine::status::kOpenFailed;

uint32_t VdOpenFrame(engine::DriverRecord* driver, engine::DriverOpenParams* params, uint16_t* sizeWord) {
  return trace::AtBoundary("DriverOpen", kProcedureFailed, [&] { return OpenFrame(driver, params, sizeWord); });
}

uint32_t VdCloseFrame(engine::DriverRecord* driver) {
  return trace::AtBoundary("DriverClose", kProcedureFailed, [&] { return CloseFrame(driver); });
}

uint32_t VdInfoFrame(engine::DriverRecord* driver, engine::DriverInfoRequest* request, uint16_t* sizeWord) {
  return trace::AtBoundary("DriverInfo", kProcedureFailed, [&] { return DriverInfo(driver, request, sizeWord); });
}

uint32_t VdPollFrame(engine::DriverRecord* driver) {
  return trace::AtBoundary("DriverPoll", kProcedureFailed, [&] { return DriverPoll(driver); });
}

uint32_t VdQueryInformationFrame(engine::DriverRecord* driver, engine::QueryInformationRequest* request) {
  return trace::AtBoundary("DriverQueryInformation", kProcedureFailed,
                           [&] { return QueryInformationFrame(driver, request); });
}

uint32_t VdSetInformationFrame(engine::DriverRecord* driver, engine::SetInformationRequest* request, void* pointer) {
  return trace::AtBoundary("DriverSetInformation", kProcedureFailed,
                           [&] { return DriverSetInformation(driver, request, pointer); });
}

}  // namespace

// The entry point that a system loader calls at attach and detach; the module does no work there. This platform's
// loader calls none, and the export list keeps it out of the symbol table.
extern "C" BOOL DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
  return TRUE;
}
