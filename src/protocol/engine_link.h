#pragma once
// The driver's link to the session engine: the engine's function table that Load keeps, the helper libraries that
// the open procedure binds by name, the words of the open parameters that outlive it, and the calls of the engine's
// WD procedures. Written by Load and the open procedure before any data arrives, read without locks afterwards.

#include <cstdint>

#include "engine/driver_link.h"
#include "engine/helper_libraries.h"
#include "engine/records.h"

// The helper libraries in the order of binding; the driver calls the first six named in EngineLink's accessors.
enum class HelperLibrary : uint32_t {
  kMemory,
  kModule,
  kCLibrary,
  kMouse,
  kTimer,
  kLog,
  kProfile,
  kKeyboard,
  kOs,
  kWindow,
  kEngine,
  kSubList,
  kFile,
  kPath,
  kGraphics,
  kScaling,
  kMultiMedia,
};
inline constexpr uint32_t kHelperLibraryCount = 17;
inline constexpr const char* kHelperLibraryNames[kHelperLibraryCount] = {
    "OVNMEM", "OVNMODULE", "OVNCLIB",       "OVNMOUSE", "OVNTMR",  "OVNLOG",   "OVNMEMINI", "OVNKBD", "OVNOS",
    "OVNWND", "OVNENG",    "VP.LIB.SUBLST", "OVNFILE",  "OVNPATH", "OVNGRAPH", "OVNSCA",    "OVNMMA"};

struct EngineLink {
  const engine::EngineFunctionTable* functions = nullptr;
  const void* libraries[kHelperLibraryCount] = {};
  const engine::SessionControlLibrary* sessionControl = nullptr;  // OVNSRCC, bound by DriverOpen
  engine::EngineErrorCallback errorCallback = nullptr;
  uint64_t engineSession = 0;
  uint64_t keptWord = 0;

  // Filled by DriverOpen: the graphics channel, and what the direct write needs.
  uint16_t graphicsChannel = 0;
  void* writeContext = nullptr;
  engine::DirectWriteFunction directWrite = nullptr;
  uint64_t directWriteSecondWord = 0;

  const engine::MemoryLibrary* Memory() const { return Library<engine::MemoryLibrary>(HelperLibrary::kMemory); }
  const engine::TimerLibrary* Timer() const { return Library<engine::TimerLibrary>(HelperLibrary::kTimer); }
  const engine::OsLibrary* Os() const { return Library<engine::OsLibrary>(HelperLibrary::kOs); }
  const engine::ProfileLibrary* Profile() const { return Library<engine::ProfileLibrary>(HelperLibrary::kProfile); }
  const engine::EngineLibrary* Engine() const { return Library<engine::EngineLibrary>(HelperLibrary::kEngine); }
  const engine::GraphicsLibrary* Graphics() const { return Library<engine::GraphicsLibrary>(HelperLibrary::kGraphics); }

 private:
  template <typename Table>
  const Table* Library(HelperLibrary library) const {
    return static_cast<const Table*>(libraries[static_cast<uint32_t>(library)]);
  }
};

// The process-wide link.
EngineLink& TheEngineLink();

// The engine function table kept by Load.
const engine::EngineFunctionTable* VdGetEngineTable();

// Calls entry `index` of the WD procedure table of the driver's WdLink. 1011 when the link has no table.
uint32_t VdCallWdProcedure(engine::DriverRecord* driver, uint16_t index, engine::WdInformationRequest* request,
                           uint16_t* requestSize);

// WD query and set information of one class; true on success. A failure is traced with the engine's status.
bool WdQueryInfo(engine::DriverRecord* driver, uint32_t informationClass, void* buffer, uint16_t length);
bool WdSetInfo(engine::DriverRecord* driver, uint32_t informationClass, void* buffer, uint16_t length);

// OVNENG query and set information for the engine session; true on success.
bool EngineQueryInfo(uint32_t informationClass, void* buffer, uint32_t length);
bool EngineSetInfo(uint32_t informationClass, void* buffer, uint32_t length);
