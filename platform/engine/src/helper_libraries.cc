// The helper libraries' tables: each entry finds the one engine of the process and serves the call there.

#include <cstring>
#include <string>
#include <string_view>

#include "engine_impl.h"

namespace engine {

namespace {

Engine::Impl& Current() {
  return *Engine::Impl::Current();
}

uint32_t MemoryAllocate(uint32_t /*pool*/, uint32_t size, void** block) {
  if (!block) return status::kAllocationFailed;
  *block = Current().Allocate(size);
  return *block ? status::kSuccess : status::kAllocationFailed;
}
uint32_t MemoryFree(uint32_t /*pool*/, void* block) {
  return Current().Free(block) ? status::kSuccess : status::kAllocationFailed;
}
constexpr MemoryLibrary kMemoryLibrary{MemoryAllocate, MemoryAllocate, MemoryFree};

constexpr uint32_t kTimerFailed = 1;
uint32_t TimerCreate(uint32_t /*kind*/, uint32_t periodMs, void* context, TimerCallback callback, TimerHandle* handle) {
  if (!handle || !callback) return kTimerFailed;
  *handle = Current().timers->Create(periodMs, context, callback);
  return status::kSuccess;
}
uint32_t TimerDestroy(TimerHandle* handle) {
  if (!handle || !*handle) return kTimerFailed;
  const bool destroyed = Current().timers->Destroy(*handle);
  *handle = nullptr;
  return destroyed ? status::kSuccess : kTimerFailed;
}
uint32_t TimerEnable(TimerHandle handle, bool enable) {
  return Current().timers->Enable(handle, enable) ? status::kSuccess : kTimerFailed;
}
uint32_t TimerSetPeriod(TimerHandle handle, uint32_t periodMs) {
  return Current().timers->SetPeriod(handle, periodMs) ? status::kSuccess : kTimerFailed;
}
constexpr TimerLibrary kTimerLibrary{TimerCreate, TimerDestroy, TimerEnable, TimerSetPeriod};

void OsSleep(uint32_t milliseconds) {
  Current().clock->Sleep(milliseconds);
}
uint32_t OsCurrentTime() {
  return static_cast<uint32_t>(Current().clock->NowMs());
}
constexpr OsLibrary kOsLibrary{{}, OsSleep, OsCurrentTime};

void NoteProfileRead(Engine::Impl& engine, const char* section, const char* key) {
  const std::lock_guard lock(engine.profileReadsMutex);
  engine.profileReads.insert(std::string(section) + ':' + key);
}
int32_t ProfileInteger(const char* section, const char* key, int32_t defaultValue) {
  if (!section || !key) return defaultValue;
  Engine::Impl& engine = Current();
  NoteProfileRead(engine, section, key);
  return engine.settings.profile.Integer(section, key, defaultValue);
}
int32_t ProfileBoolean(const char* section, const char* key, int32_t defaultValue) {
  if (!section || !key) return defaultValue;
  Engine::Impl& engine = Current();
  NoteProfileRead(engine, section, key);
  return engine.settings.profile.Boolean(section, key, defaultValue != 0) ? 1 : 0;
}
constexpr ProfileLibrary kProfileLibrary{{}, ProfileInteger, ProfileInteger, ProfileBoolean};

uint32_t EngineQuery(uint64_t /*session*/, uint32_t informationClass, void* buffer, uint32_t length) {
  return Current().EngineQuery(informationClass, buffer, length);
}
uint32_t EngineSet(uint64_t /*session*/, uint32_t informationClass, void* buffer, uint32_t length) {
  return Current().EngineSet(informationClass, buffer, length);
}
uint32_t EngineEndSession(uint64_t /*session*/) {
  return Current().EndSession();
}
constexpr EngineLibrary kEngineLibrary{{}, EngineQuery, EngineSet, {}, EngineEndSession};

constexpr uint32_t kGraphicsFailed = 1;
// The graphics item that tells a driver what the engine's graphics support, and where its answer says that
// off-screen surfaces are.
constexpr uint32_t kGraphicsSupportItem = 13;
constexpr size_t kOffScreenSurfacesByte = 6;
constexpr uint8_t kSupported = 0xFF;

uint32_t GraphicsQueryItem(uint32_t* item, void* answer, uint32_t length) {
  if (!item || !answer) return kGraphicsFailed;
  std::memset(answer, 0, length);
  if (*item == kGraphicsSupportItem && length > kOffScreenSurfacesByte)
    static_cast<uint8_t*>(answer)[kOffScreenSurfacesByte] = kSupported;
  return status::kSuccess;
}
uint32_t GraphicsCreateWindowObject(void* windowRecord, uint64_t* object) {
  if (!windowRecord || !object) return kGraphicsFailed;
  *object = Current().NewObject();
  return status::kSuccess;
}
uint32_t GraphicsRelease(uint64_t* object) {
  if (!object || !*object) return kGraphicsFailed;
  *object = 0;
  return status::kSuccess;
}
uint32_t GraphicsCreateModeObject(uint32_t /*kind*/, const ModeArgument* mode, uint64_t* object) {
  if (!mode || !object) return kGraphicsFailed;
  *object = Current().NewObject();
  return status::kSuccess;
}
uint32_t GraphicsCreatePointerImage(uint32_t hotSpotX, uint32_t hotSpotY, const void* firstData,
                                    const PointerBitmapDescriptor* first, const void* secondData,
                                    const PointerBitmapDescriptor* second, bool monochrome, uint64_t, uint64_t* image,
                                    uint32_t scalePercent, bool perMonitor) {
  if (!first || !second || !image) return kGraphicsFailed;
  PointerPicture picture = ComposePointer(hotSpotX, hotSpotY, monochrome, firstData, *first, secondData, *second);
  picture.scalePercent = scalePercent;
  picture.perMonitor = perMonitor;
  Engine::Impl& engine = Current();
  *image = engine.NewObject();
  const std::lock_guard lock(engine.mutex);
  engine.pointerPictures[*image] = std::move(picture);
  return status::kSuccess;
}
uint32_t GraphicsDestroyPointerImage(uint64_t* image) {
  if (!image || !*image) return kGraphicsFailed;
  Engine::Impl& engine = Current();
  {
    const std::lock_guard lock(engine.mutex);
    engine.pointerPictures.erase(*image);
  }
  *image = 0;
  return status::kSuccess;
}
constexpr GraphicsLibrary MakeGraphicsLibrary() {
  GraphicsLibrary library{};
  library.queryItem = GraphicsQueryItem;
  library.createWindowObject = GraphicsCreateWindowObject;
  library.releaseWindowObject = GraphicsRelease;
  library.destroyPointerImage = GraphicsDestroyPointerImage;
  library.createModeObject = GraphicsCreateModeObject;
  library.releaseModeObject = GraphicsRelease;
  library.createPointerImage = GraphicsCreatePointerImage;
  return library;
}
constexpr GraphicsLibrary kGraphicsLibrary = MakeGraphicsLibrary();

uint32_t SrccSetFlags(uint32_t flags) {
  Engine::Impl& engine = Current();
  const std::lock_guard lock(engine.mutex);
  engine.srccFlags |= flags;
  return status::kSuccess;
}
uint32_t SrccPointerWord(uint64_t* answer) {
  // 0: the engine lets the driver make pointer images.
  if (answer) *answer = 0;
  return status::kSuccess;
}
uint32_t SrccWindowObjectNotice(uint64_t) {
  return status::kSuccess;
}
uint32_t SrccStateNotice(uint32_t) {
  // 0: this engine keeps no remote-control state for the driver.
  return 0;
}
constexpr SessionControlLibrary MakeSessionControlLibrary() {
  SessionControlLibrary library{};
  library.setFlags = SrccSetFlags;
  library.pointerWord = SrccPointerWord;
  library.windowObjectNotice = SrccWindowObjectNotice;
  library.stateNotice = SrccStateNotice;
  return library;
}
constexpr SessionControlLibrary kSessionControlLibrary = MakeSessionControlLibrary();

// The libraries that drivers bind and never call get a table of empty entries.
constexpr void* kEmptyLibrary[64] = {};
constexpr std::string_view kEmptyLibraries[] = {"OVNMODULE",     "OVNCLIB", "OVNMOUSE", "OVNLOG", "OVNKBD", "OVNWND",
                                                "VP.LIB.SUBLST", "OVNFILE", "OVNPATH",  "OVNSCA", "OVNMMA"};

struct NamedLibrary {
  std::string_view name;
  const void* table;
};
constexpr NamedLibrary kLibraries[] = {
    {library_name::kMemory, &kMemoryLibrary},
    {library_name::kTimer, &kTimerLibrary},
    {library_name::kOs, &kOsLibrary},
    {library_name::kProfile, &kProfileLibrary},
    {library_name::kEngine, &kEngineLibrary},
    {library_name::kGraphics, &kGraphicsLibrary},
    {library_name::kSessionControl, &kSessionControlLibrary},
};

uint32_t BindLibrary(const char* name, void* /*reserved*/, const void** slot) {
  return Current().Bind(name, slot);
}

uint32_t WdQuery(void* /*wdHandle*/, WdInformationRequest* request, uint16_t* /*size*/) {
  if (!request) return status::kUnknownClass;
  return Current().WdQuery(request->informationClass, request->buffer, request->length);
}
uint32_t WdSet(void* /*wdHandle*/, WdInformationRequest* request, uint16_t* /*size*/) {
  if (!request) return status::kUnknownClass;
  return Current().WdSet(request->informationClass, request->buffer, request->length);
}

uint32_t DirectWrite(void* /*writeContext*/, uint16_t channel, const void* data, uint16_t length, uint32_t, uint32_t,
                     uint32_t /*priority*/, uint32_t) {
  if (channel != kGraphicsChannel || (!data && length)) return status::kOpenFailed;
  return Current().DirectWrite(data, length);
}

void ErrorCallback(uint64_t /*session*/, uint32_t code) {
  Current().ReportError(code);
}

}  // namespace

extern const EngineFunctionTable kEngineFunctionTable{{}, BindLibrary};
extern const WdProcedureTable kWdProcedureTable{{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, WdQuery, WdSet}};
extern const DirectWriteFunction kDirectWrite = DirectWrite;
extern const EngineErrorCallback kErrorCallback = ErrorCallback;

uint32_t Engine::Impl::Bind(const char* name, const void** slot) {
  constexpr uint32_t kUnknownLibrary = 1;
  if (!name || !slot) return kUnknownLibrary;
  const std::string_view wanted(name);
  for (const NamedLibrary& library : kLibraries)
    if (library.name == wanted) {
      *slot = library.table;
      return status::kSuccess;
    }
  for (const std::string_view empty : kEmptyLibraries)
    if (empty == wanted) {
      *slot = kEmptyLibrary;
      return status::kSuccess;
    }
  *slot = nullptr;
  return kUnknownLibrary;
}

}  // namespace engine
