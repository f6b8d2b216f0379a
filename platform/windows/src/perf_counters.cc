#include "win32/perf_counters.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "guid_text.h"
#include "handle_table.h"
#include "injected_failure.h"
#include "machine_state.h"
#include "wide_text.h"
#include "win32/process.h"

namespace win32::detail {
namespace {

constexpr char kMagic[8] = {'V', 'D', 'Q', 'X', 'P', 'E', 'R', 'F'};
constexpr uint32_t kLayoutVersion = 1;
constexpr size_t kMaxCounters = 4096;
constexpr mode_t kPrivateFile = 0600;

// One instance file: this header, the counters, then the instance block that the provider is handed.
struct InstanceFileHeader {
  char magic[8];
  uint32_t version;
  uint32_t processId;
  GUID providerGuid;
  GUID counterSetGuid;
  uint32_t instanceId;
  uint32_t counterCount;
  uint32_t nameCharacters;
  std::atomic<uint32_t> alive;
  char16_t name[kPerfInstanceNameMaxCharacters];
};

struct CounterEntry {
  uint32_t id;
  uint32_t size;
  uint64_t attributes;
  std::atomic<uint64_t> value;
};

size_t Align8(size_t value) {
  return (value + 7) & ~size_t{7};
}
size_t BlockOffset(size_t counters) {
  return Align8(sizeof(InstanceFileHeader) + counters * sizeof(CounterEntry));
}
size_t FileBytes(size_t counters) {
  return BlockOffset(counters) + Align8(sizeof(PERF_COUNTERSET_INSTANCE) + kPerfInstanceNameMaxCharacters * 2 + 2);
}

struct CounterSet {
  PERF_COUNTERSET_INFO info{};
  std::vector<PERF_COUNTER_INFO> counters;
};

// An instance of this process: the mapped file, and the addresses of counters published by reference.
struct Instance {
  InstanceFileHeader* header = nullptr;
  size_t bytes = 0;
  std::string path;
  std::vector<const void*> references;  // per counter entry; null when set by value

  CounterEntry* Entries() const { return reinterpret_cast<CounterEntry*>(header + 1); }
  PERF_COUNTERSET_INSTANCE* Block() const {
    return reinterpret_cast<PERF_COUNTERSET_INSTANCE*>(reinterpret_cast<uint8_t*>(header) +
                                                       BlockOffset(header->counterCount));
  }
  CounterEntry* Find(ULONG id) const {
    CounterEntry* entries = Entries();
    for (uint32_t i = 0; i < header->counterCount; ++i) {
      if (entries[i].id == id) return &entries[i];
    }
    return nullptr;
  }
  void Sample() {
    CounterEntry* entries = Entries();
    for (uint32_t i = 0; i < header->counterCount; ++i) {
      if (!references[i]) continue;
      // Writers update the words without locks; a relaxed read of the whole word is what a reader may see.
      const uint64_t value = entries[i].size == sizeof(uint64_t)
                                 ? __atomic_load_n(static_cast<const uint64_t*>(references[i]), __ATOMIC_RELAXED)
                                 : __atomic_load_n(static_cast<const uint32_t*>(references[i]), __ATOMIC_RELAXED);
      entries[i].value.store(value, std::memory_order_relaxed);
    }
  }
  void Remove() {
    header->alive.store(0, std::memory_order_release);
    ::unlink(path.c_str());
    ::munmap(header, bytes);
    header = nullptr;
  }
};

class Provider final : public KernelObject {
 public:
  GUID guid{};
  std::vector<CounterSet> sets;
  std::vector<std::unique_ptr<Instance>> instances;
  bool stopped = false;

  const CounterSet* FindSet(const GUID& set) const {
    const auto it =
        std::find_if(sets.begin(), sets.end(), [&](const CounterSet& s) { return s.info.CounterSetGuid == set; });
    return it == sets.end() ? nullptr : &*it;
  }
  Instance* FindInstance(const PERF_COUNTERSET_INSTANCE* block) const {
    for (const auto& instance : instances) {
      if (instance->header && instance->Block() == block) return instance.get();
    }
    return nullptr;
  }
};

// Every live provider of the process, and the sampler that copies by-reference counters into their files.
struct Registry {
  std::mutex lock;  // guards the providers, their sets and instances
  std::vector<std::shared_ptr<Provider>> providers;
  std::condition_variable wake;
  std::thread sampler;
  bool samplerStop = false;

  void SampleAll() {
    for (const auto& provider : providers) {
      for (const auto& instance : provider->instances) {
        if (instance->header) instance->Sample();
      }
    }
  }
  void StartSampler() {
    if (sampler.joinable()) return;
    samplerStop = false;
    sampler = std::thread([this] {
      std::unique_lock guard(lock);
      while (!samplerStop) {
        SampleAll();
        wake.wait_for(guard, std::chrono::milliseconds(win32::kCounterSampleMilliseconds));
      }
    });
  }
  void StopSamplerIfIdle(std::unique_lock<std::mutex>& guard) {
    if (!providers.empty() || !sampler.joinable()) return;
    samplerStop = true;
    wake.notify_all();
    std::thread finished = std::move(sampler);
    guard.unlock();
    finished.join();
    guard.lock();
  }
};

Registry& Providers() {
  static auto* registry = new Registry;
  return *registry;
}

std::shared_ptr<Provider> ProviderOf(HANDLE handle) {
  auto provider = Lookup<Provider>(handle);
  return provider && !provider->stopped ? provider : nullptr;
}

std::filesystem::path SetFolder(const GUID& set) {
  return MachineSubfolder("perf") / GuidText(set);
}

std::unique_ptr<Instance> MakeInstance(const Provider& provider, const CounterSet& set, std::u16string_view name,
                                       ULONG id) {
  std::error_code error;
  const auto folder = SetFolder(set.info.CounterSetGuid);
  std::filesystem::create_directories(folder, error);
  ::chmod(folder.c_str(), 0700);
  static std::atomic<uint64_t> sequence{0};
  auto instance = std::make_unique<Instance>();
  instance->path =
      (folder / (std::to_string(getpid()) + "-" + std::to_string(sequence.fetch_add(1)) + ".instance")).string();
  instance->bytes = FileBytes(set.counters.size());
  const int fd = ::open(instance->path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
  if (fd < 0) return nullptr;
  void* mapped = MAP_FAILED;
  if (::ftruncate(fd, static_cast<off_t>(instance->bytes)) == 0)
    mapped = ::mmap(nullptr, instance->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) {
    ::unlink(instance->path.c_str());
    return nullptr;
  }
  auto* header = new (mapped) InstanceFileHeader{};
  std::memcpy(header->magic, kMagic, sizeof kMagic);
  header->version = kLayoutVersion;
  header->processId = static_cast<uint32_t>(getpid());
  header->providerGuid = provider.guid;
  header->counterSetGuid = set.info.CounterSetGuid;
  header->instanceId = id;
  header->counterCount = static_cast<uint32_t>(set.counters.size());
  header->nameCharacters = static_cast<uint32_t>(name.size());
  std::copy(name.begin(), name.end(), header->name);
  instance->header = header;
  CounterEntry* entries = instance->Entries();
  for (size_t i = 0; i < set.counters.size(); ++i) {
    new (&entries[i]) CounterEntry{set.counters[i].CounterId, set.counters[i].Size, set.counters[i].Attrib, {0}};
  }
  instance->references.assign(set.counters.size(), nullptr);
  auto* block = instance->Block();
  block->CounterSetGuid = set.info.CounterSetGuid;
  block->dwSize = static_cast<ULONG>(sizeof(PERF_COUNTERSET_INSTANCE) + (name.size() + 1) * 2);
  block->InstanceId = id;
  block->InstanceNameOffset = sizeof(PERF_COUNTERSET_INSTANCE);
  block->InstanceNameSize = static_cast<ULONG>((name.size() + 1) * 2);
  auto* blockName = reinterpret_cast<char16_t*>(block + 1);
  std::copy(name.begin(), name.end(), blockName);
  blockName[name.size()] = u'\0';
  header->alive.store(1, std::memory_order_release);
  return instance;
}

bool ProcessAlive(uint32_t pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<CounterInstanceReading> ReadInstanceFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<CounterInstanceReading> reading;
  if (::fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) >= sizeof(InstanceFileHeader)) {
    const size_t bytes = static_cast<size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped != MAP_FAILED) {
      const auto* header = static_cast<const InstanceFileHeader*>(mapped);
      // The file may come from any process of the machine: believe none of its counts beyond the file's size.
      const bool valid = std::memcmp(header->magic, kMagic, sizeof kMagic) == 0 && header->version == kLayoutVersion &&
                         header->counterCount <= kMaxCounters && FileBytes(header->counterCount) <= bytes &&
                         header->nameCharacters <= kPerfInstanceNameMaxCharacters &&
                         header->alive.load(std::memory_order_acquire) == 1 && ProcessAlive(header->processId);
      if (valid) {
        reading.emplace();
        reading->providerGuid = header->providerGuid;
        reading->counterSetGuid = header->counterSetGuid;
        reading->instanceName.assign(header->name, header->nameCharacters);
        reading->instanceId = header->instanceId;
        reading->processId = header->processId;
        const auto* entries = reinterpret_cast<const CounterEntry*>(header + 1);
        for (uint32_t i = 0; i < header->counterCount; ++i)
          reading->values[entries[i].id] = entries[i].value.load(std::memory_order_relaxed);
      }
      ::munmap(mapped, bytes);
    }
  }
  ::close(fd);
  return reading;
}

}  // namespace
}  // namespace win32::detail

using namespace win32::detail;

namespace win32 {

std::optional<CounterInstanceReading> ReadCounterInstance(const GUID& counterSet, const std::u16string& instanceName) {
  {
    // This process's own counters are read as they are now, not as last sampled.
    Registry& registry = Providers();
    const std::lock_guard guard(registry.lock);
    registry.SampleAll();
  }
  // Of several instances with the name, the one with the lowest id.
  std::optional<CounterInstanceReading> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(SetFolder(counterSet), error)) {
    auto reading = ReadInstanceFile(entry.path());
    if (reading && reading->instanceName == instanceName && (!found || reading->instanceId < found->instanceId))
      found = std::move(reading);
  }
  return found;
}

}  // namespace win32

extern "C" {

ULONG PerfStartProviderEx(LPGUID providerGuid, PPERF_PROVIDER_CONTEXT providerContext, HANDLE* provider) {
  if (!provider) return ERROR_INVALID_PARAMETER;
  *provider = nullptr;
  if (!providerGuid || (providerContext && providerContext->ContextSize < sizeof(PERF_PROVIDER_CONTEXT)))
    return ERROR_INVALID_PARAMETER;
  if (DWORD error; CallFails("PerfStartProviderEx", error)) return error;
  auto object = std::make_shared<Provider>();
  object->guid = *providerGuid;
  const HANDLE handle = InsertHandle(object);
  if (!handle) return ERROR_NOT_ENOUGH_MEMORY;
  Registry& registry = Providers();
  const std::lock_guard guard(registry.lock);
  registry.providers.push_back(std::move(object));
  *provider = handle;
  return ERROR_SUCCESS;
}

ULONG PerfStopProvider(HANDLE provider) {
  Registry& registry = Providers();
  std::unique_lock guard(registry.lock);
  const auto object = ProviderOf(provider);
  if (!object) return ERROR_INVALID_HANDLE;
  for (const auto& instance : object->instances) {
    if (instance->header) instance->Remove();
  }
  object->instances.clear();
  object->stopped = true;
  std::erase(registry.providers, object);
  RemoveHandle(provider);
  registry.StopSamplerIfIdle(guard);
  return ERROR_SUCCESS;
}

ULONG PerfSetCounterSetInfo(HANDLE provider, PPERF_COUNTERSET_INFO counterSet, ULONG size) {
  if (!counterSet || size < sizeof(PERF_COUNTERSET_INFO)) return ERROR_INVALID_PARAMETER;
  if (counterSet->NumCounters > kMaxCounters ||
      size < sizeof(PERF_COUNTERSET_INFO) + counterSet->NumCounters * sizeof(PERF_COUNTER_INFO))
    return ERROR_INVALID_PARAMETER;
  if (DWORD error; CallFails("PerfSetCounterSetInfo", error)) return error;
  Registry& registry = Providers();
  const std::lock_guard guard(registry.lock);
  const auto object = ProviderOf(provider);
  if (!object) return ERROR_INVALID_HANDLE;
  if (object->FindSet(counterSet->CounterSetGuid)) return ERROR_ALREADY_EXISTS;
  CounterSet set;
  set.info = *counterSet;
  const auto* counters = reinterpret_cast<const PERF_COUNTER_INFO*>(counterSet + 1);
  set.counters.assign(counters, counters + counterSet->NumCounters);
  for (const PERF_COUNTER_INFO& counter : set.counters) {
    if (counter.Size != sizeof(ULONG) && counter.Size != sizeof(ULONGLONG)) return ERROR_INVALID_PARAMETER;
  }
  object->sets.push_back(std::move(set));
  return ERROR_SUCCESS;
}

PPERF_COUNTERSET_INSTANCE PerfCreateInstance(HANDLE provider, LPCGUID counterSetGuid, LPCWSTR name, ULONG id) {
  const std::u16string_view instanceName = win32::text::View(name);
  if (!counterSetGuid || !name || instanceName.size() >= kPerfInstanceNameMaxCharacters) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (CallFails("PerfCreateInstance")) return nullptr;
  Registry& registry = Providers();
  const std::lock_guard guard(registry.lock);
  const auto object = ProviderOf(provider);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const CounterSet* set = object->FindSet(*counterSetGuid);
  if (!set) {
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
  }
  for (const auto& instance : object->instances) {
    const auto* block = instance->Block();
    const bool sameName = std::u16string_view(instance->header->name, instance->header->nameCharacters) == instanceName;
    if (block->CounterSetGuid == *counterSetGuid &&
        ((sameName && block->InstanceId == id) || set->info.InstanceType == PERF_COUNTERSET_SINGLE_INSTANCE)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return nullptr;
    }
  }
  auto instance = MakeInstance(*object, *set, instanceName, id);
  if (!instance) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  PPERF_COUNTERSET_INSTANCE block = instance->Block();
  object->instances.push_back(std::move(instance));
  return block;
}

ULONG PerfDeleteInstance(HANDLE provider, PPERF_COUNTERSET_INSTANCE instance) {
  Registry& registry = Providers();
  const std::lock_guard guard(registry.lock);
  const auto object = ProviderOf(provider);
  if (!object) return ERROR_INVALID_HANDLE;
  const auto it = std::find_if(object->instances.begin(), object->instances.end(),
                               [&](const auto& entry) { return entry->header && entry->Block() == instance; });
  if (it == object->instances.end()) return ERROR_INVALID_PARAMETER;
  (*it)->Remove();
  object->instances.erase(it);
  return ERROR_SUCCESS;
}

ULONG PerfSetCounterRefValue(HANDLE provider, PPERF_COUNTERSET_INSTANCE block, ULONG counterId, PVOID address) {
  if (!address) return ERROR_INVALID_PARAMETER;
  if (DWORD error; CallFails("PerfSetCounterRefValue", error)) return error;
  Registry& registry = Providers();
  const std::lock_guard guard(registry.lock);
  const auto object = ProviderOf(provider);
  if (!object) return ERROR_INVALID_HANDLE;
  Instance* instance = object->FindInstance(block);
  if (!instance) return ERROR_INVALID_PARAMETER;
  CounterEntry* entry = instance->Find(counterId);
  if (!entry) return ERROR_NOT_FOUND;
  instance->references[static_cast<size_t>(entry - instance->Entries())] = address;
  instance->Sample();
  registry.StartSampler();
  return ERROR_SUCCESS;
}

}  // extern "C"
