#include "engine/engine.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine_impl.h"

namespace engine {

namespace {
std::atomic<Engine::Impl*> g_current{nullptr};

constexpr uint32_t kDefaultDpi = 96;
constexpr uint16_t kFullScale = 100;
}  // namespace

MonitorLayout SingleMonitorLayout(uint32_t width, uint32_t height) {
  MonitorLayout layout{};
  layout.count = 1;
  MonitorEntry& monitor = layout.monitors[0];
  const MonitorRect whole{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  monitor.a = monitor.b = monitor.c = monitor.d = whole;
  monitor.dpi = kDefaultDpi;
  monitor.scalePercent = kFullScale;
  monitor.pointerScalePercent = kFullScale;
  return layout;
}

Engine::Impl::Impl(EngineSettings engineSettings) : settings(std::move(engineSettings)) {
  Impl* expected = nullptr;
  if (!g_current.compare_exchange_strong(expected, this))
    throw std::logic_error("only one engine serves a process at a time");
  if (settings.clock) {
    clock = settings.clock;
  } else {
    ownClock = std::make_unique<SteadyClock>();
    clock = ownClock.get();
  }
  timers = std::make_unique<TimerService>(*clock);
  wdLink.procedures = &kWdProcedureTable;
  wdLink.wdHandle = this;
  link.engineFunctions = &kEngineFunctionTable;
}

Engine::Impl::~Impl() {
  timers.reset();
  for (void* block : blocks) std::free(block);
  g_current.store(nullptr);
}

Engine::Impl* Engine::Impl::Current() {
  return g_current.load();
}

void* Engine::Impl::Allocate(uint32_t size) {
  const std::lock_guard lock(mutex);
  ++allocationsAsked;
  if (size >= faults.failAllocationsFrom || allocationsAsked == faults.failAllocationNumber) return nullptr;
  void* block = std::malloc(size ? size : 1);
  if (block) blocks.insert(block);
  return block;
}

bool Engine::Impl::Free(void* block) {
  const std::lock_guard lock(mutex);
  if (blocks.erase(block) == 0) return false;
  std::free(block);
  return true;
}

Engine::Engine(EngineSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

Engine::~Engine() {
  UnloadDriver();
}

bool Engine::LoadDriver(const std::string& path, std::string& error) {
  UnloadDriver();
  // The module stays mapped after it is unloaded: it keeps process-wide state beyond a session (as a driver may),
  // and a thread it started may still be finishing.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) {
    const char* why = dlerror();
    error = why ? why : "the module cannot be opened";
    return false;
  }
  const auto load = reinterpret_cast<LoadProcedure>(dlsym(module, "Load"));
  if (!load) {
    error = path + " has no Load";
    dlclose(module);
    return false;
  }
  Impl& impl = *impl_;
  impl.link = DriverLinkRecord{};
  impl.link.engineFunctions = &kEngineFunctionTable;
  const uint32_t result = load(&impl.link);
  if (result != status::kSuccess || impl.link.procedureCount != kDriverProcedureCount || !impl.link.procedures ||
      !impl.link.driver) {
    error = path + ": Load answered " + std::to_string(result) + " without a usable procedure table";
    dlclose(module);
    return false;
  }
  impl.module = module;
  impl.driver = impl.link.driver;
  return true;
}

void* Engine::FindExport(const char* name) const {
  return impl_->module ? dlsym(impl_->module, name) : nullptr;
}

void Engine::UnloadDriver() {
  Impl& impl = *impl_;
  if (!impl.module) return;
  if (impl.link.procedures && impl.link.procedures->unload) impl.link.procedures->unload(impl.driver, &impl.link);
  dlclose(impl.module);
  impl.module = nullptr;
  impl.driver = nullptr;
  const std::lock_guard lock(impl.mutex);
  impl.hookRegistered = false;
}

uint32_t Engine::Open() {
  Impl& impl = *impl_;
  if (!impl.module) return status::kNoEngineProcedures;
  {
    const std::lock_guard lock(impl.mutex);
    impl.sessionEnded = false;
    impl.errorCodes.clear();
    impl.hookRegistered = false;
    impl.displayMode = DisplayModeRecord{};
  }
  impl.openParams = DriverOpenParams{};
  impl.openParams.wdLink = &impl.wdLink;
  impl.openParams.errorCallback = kErrorCallback;
  impl.openParams.engineSession = kEngineSessionHandle;
  impl.openSizeWord = 0;
  return impl.link.procedures->open(impl.driver, &impl.openParams, &impl.openSizeWord);
}

uint32_t Engine::Close() {
  Impl& impl = *impl_;
  if (!impl.module) return status::kNoEngineProcedures;
  // The hook stays registered: data under way may still arrive, and a closed driver must drop it.
  return impl.link.procedures->close(impl.driver);
}

uint32_t Engine::Poll() {
  Impl& impl = *impl_;
  if (!impl.module) return status::kNoEngineProcedures;
  return impl.link.procedures->poll(impl.driver);
}

std::vector<uint8_t> Engine::ModuleHeader() {
  Impl& impl = *impl_;
  if (!impl.module) return {};
  DriverInfoRequest request{};
  uint16_t sizeWord = 0;
  if (impl.link.procedures->info(impl.driver, &request, &sizeWord) != status::kBufferTooSmall) return {};
  std::vector<uint8_t> header(request.length);
  request.buffer = header.data();
  if (impl.link.procedures->info(impl.driver, &request, &sizeWord) != status::kSuccess) return {};
  header.resize(std::min<size_t>(header.size(), request.length));
  impl.SendUpstream(upstream_kind::kModuleHeader, header);
  return header;
}

uint32_t Engine::QueryInformation(uint32_t informationClass, void* buffer, uint32_t length, uint32_t* bytesReturned) {
  Impl& impl = *impl_;
  if (!impl.module) return status::kNoEngineProcedures;
  QueryInformationRequest request{};
  request.informationClass = informationClass;
  request.buffer = buffer;
  request.length = length;
  const uint32_t result = impl.link.procedures->queryInformation(impl.driver, &request);
  if (bytesReturned) *bytesReturned = request.bytesReturned;
  return result;
}

uint32_t Engine::SetInformation(uint32_t informationClass, void* buffer, uint32_t length, void* pointer) {
  Impl& impl = *impl_;
  if (!impl.module) return status::kNoEngineProcedures;
  SetInformationRequest request{};
  request.informationClass = informationClass;
  request.buffer = buffer;
  request.length = length;
  return impl.link.procedures->setInformation(impl.driver, &request, pointer);
}

uint32_t Engine::SetSessionWindow(void* window) {
  Impl& impl = *impl_;
  impl.windowRecord = WindowRecord{window};
  return SetInformation(driver_class::kSessionWindow, &impl.windowRecord, sizeof impl.windowRecord);
}

bool Engine::Deliver(uint32_t kind, std::span<const uint8_t> data) {
  Impl& impl = *impl_;
  DataArrivalHookRecord hook;
  {
    const std::lock_guard lock(impl.mutex);
    if (!impl.hookRegistered) return false;
    hook = impl.hook;
  }
  hook.hook(hook.driver, kDataChannelArgument, data.data(), static_cast<uint16_t>(data.size()), kind);
  return true;
}

bool Engine::SessionEnded() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->sessionEnded;
}
std::vector<uint32_t> Engine::ErrorCodes() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->errorCodes;
}
DisplayModeRecord Engine::DisplayMode() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->displayMode;
}
uint64_t Engine::PointerImage() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->pointerImage;
}
PointerPicture Engine::CurrentPointer() const {
  const std::lock_guard lock(impl_->mutex);
  const auto found = impl_->pointerPictures.find(impl_->pointerImage);
  return found == impl_->pointerPictures.end() ? PointerPicture{} : found->second;
}
uint64_t Engine::WindowObject() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->windowObject;
}
bool Engine::UnreliablePathEnabled() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->unreliableFlag != 0;
}
std::vector<NeighbourRequest> Engine::NeighbourRequests() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->neighbourRequests;
}
std::set<std::string> Engine::ProfileSettingsRead() const {
  const std::lock_guard lock(impl_->profileReadsMutex);
  return impl_->profileReads;
}
size_t Engine::BlocksOutstanding() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->blocks.size();
}
uint64_t Engine::AllocationsAsked() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->allocationsAsked;
}
size_t Engine::TimersAlive() const {
  return impl_->timers->Alive();
}
uint16_t Engine::OpenSizeWord() const {
  return impl_->openSizeWord;
}
const DriverLinkRecord& Engine::Link() const {
  return impl_->link;
}
WdLink* Engine::Wd() {
  return &impl_->wdLink;
}
DriverRecord* Engine::Driver() {
  return impl_->driver;
}
Profile& Engine::GetProfile() {
  return impl_->settings.profile;
}
void Engine::SetLayout(const MonitorLayout& layout) {
  const std::lock_guard lock(impl_->mutex);
  impl_->settings.layout = layout;
}
void Engine::SetPosition(const PositionInfo& position) {
  const std::lock_guard lock(impl_->mutex);
  impl_->settings.position = position;
}
void Engine::SetTransportWord(uint64_t word) {
  const std::lock_guard lock(impl_->mutex);
  impl_->settings.transportWord = word;
}
void Engine::SetFaults(EngineFaults faults) {
  const std::lock_guard lock(impl_->mutex);
  impl_->faults = std::move(faults);
  impl_->allocationsAsked = 0;
}

}  // namespace engine
