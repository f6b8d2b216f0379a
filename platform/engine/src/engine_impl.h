#pragma once
// The engine's state, shared by the files that serve the driver's calls. One engine serves the process at a time:
// the helper-library entries find it through Current().

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "engine/engine.h"
#include "engine/pointer_picture.h"
#include "timer_service.h"

namespace engine {

// The tables and entries that the engine hands to a driver (helper_libraries.cc).
extern const EngineFunctionTable kEngineFunctionTable;
extern const WdProcedureTable kWdProcedureTable;
extern const DirectWriteFunction kDirectWrite;
extern const EngineErrorCallback kErrorCallback;

class Engine::Impl {
 public:
  explicit Impl(EngineSettings settings);
  ~Impl();

  static Impl* Current();

  // Entries of the helper libraries and of the WD link.
  uint32_t Bind(const char* name, const void** slot);
  void* Allocate(uint32_t size);
  bool Free(void* block);
  uint32_t WdQuery(uint32_t informationClass, void* buffer, uint16_t length);
  uint32_t WdSet(uint32_t informationClass, void* buffer, uint16_t length);
  uint32_t EngineQuery(uint32_t informationClass, void* buffer, uint32_t length);
  uint32_t EngineSet(uint32_t informationClass, void* buffer, uint32_t length);
  // OVNENG class 87, queried or set: the request goes to the neighbour of its channel.
  uint32_t NeighbourRequestTo(void* buffer, uint32_t length);
  uint32_t EndSession();
  uint32_t DirectWrite(const void* data, uint16_t length);
  void ReportError(uint32_t code);
  void SendUpstream(uint8_t kind, std::span<const uint8_t> bytes);
  uint64_t NewObject();

  EngineSettings settings;
  std::unique_ptr<SteadyClock> ownClock;
  Clock* clock = nullptr;
  std::unique_ptr<TimerService> timers;

  mutable std::mutex mutex;
  EngineFaults faults;
  uint64_t allocationsAsked = 0;
  std::set<void*> blocks;
  DataArrivalHookRecord hook{};
  bool hookRegistered = false;
  bool sessionEnded = false;
  std::vector<uint32_t> errorCodes;
  DisplayModeRecord displayMode{};
  uint64_t pointerImage = 0;
  // What each pointer image that the driver made looks like, until it is destroyed.
  std::map<uint64_t, PointerPicture> pointerPictures;
  uint64_t windowObject = 0;
  uint64_t modeObject = 0;
  uint32_t unreliableFlag = 0;
  std::vector<NeighbourRequest> neighbourRequests;
  uint32_t srccFlags = 0;
  uint64_t nextObject = 0x1000;
  std::mutex upstreamMutex;
  // Apart from mutex: the driver reads its settings from inside calls of the engine.
  mutable std::mutex profileReadsMutex;
  std::set<std::string> profileReads;

  void* module = nullptr;
  DriverLinkRecord link{};
  DriverRecord* driver = nullptr;
  WdLink wdLink{};
  DriverOpenParams openParams{};
  uint16_t openSizeWord = 0;
  WindowRecord windowRecord{};
};

}  // namespace engine
