#include "throwing_allocator.h"

#include <link.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace stress {

namespace {

std::atomic<bool> g_armed{false};
std::atomic<bool> g_othersOnly{false};
std::atomic<bool> g_thrown{false};
std::atomic<uint64_t> g_failing{0};
std::atomic<uint64_t> g_counted{0};
std::atomic<uint64_t> g_largest{0};
std::atomic<pthread_t> g_armingThread{};
thread_local int t_uncounted = 0;

// Address ranges of the loaded segments of the counted modules; none means that every caller counts.
struct Range {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};
constexpr size_t kMostRanges = 32;
Range g_ranges[kMostRanges];
std::atomic<size_t> g_rangeCount{0};

bool CalledFromCountedModule(uintptr_t caller) {
  const size_t count = g_rangeCount.load();
  if (count == 0) return true;
  for (size_t i = 0; i < count; ++i)
    if (caller >= g_ranges[i].begin && caller < g_ranges[i].end) return true;
  return false;
}

bool Counts(uintptr_t caller) {
  if (!g_armed.load() || t_uncounted > 0) return false;
  if (g_othersOnly.load() && pthread_equal(pthread_self(), g_armingThread.load())) return false;
  return CalledFromCountedModule(caller);
}

// Inlined into the replacements, so that the return address is their caller's.
[[gnu::always_inline]] inline void* Allocate(std::size_t size, uintptr_t caller) {
  if (Counts(caller)) {
    const uint64_t number = g_counted.fetch_add(1) + 1;
    for (uint64_t largest = g_largest.load(); size > largest && !g_largest.compare_exchange_weak(largest, size);) {
    }
    if (number == g_failing.load()) {
      g_thrown.store(true);
      throw std::bad_alloc();
    }
  }
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

}  // namespace

UncountedScope::UncountedScope() {
  ++t_uncounted;
}
UncountedScope::~UncountedScope() {
  --t_uncounted;
}

void CountAllocationsOf(std::initializer_list<const char*> modules) {
  struct Search {
    std::initializer_list<const char*> modules;
    size_t found = 0;
  } search{modules};
  g_rangeCount.store(0);
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& search = *static_cast<Search*>(data);
        const std::string_view file = info->dlpi_name ? info->dlpi_name : "";
        bool wanted = false;
        for (const char* module : search.modules) wanted = wanted || file.ends_with(module);
        if (!wanted) return 0;
        for (int i = 0; i < info->dlpi_phnum && search.found < kMostRanges; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
          const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
          g_ranges[search.found++] = {begin, begin + segment.p_memsz};
        }
        return 0;
      },
      &search);
  g_rangeCount.store(search.found);
}

void ArmAllocationFailure(uint64_t n, CountedThreads threads) {
  g_armed.store(false);
  g_counted.store(0);
  g_largest.store(0);
  g_thrown.store(false);
  g_failing.store(n);
  g_armingThread.store(pthread_self());
  g_othersOnly.store(threads == CountedThreads::kOthers);
  g_armed.store(true);
}

void DisarmAllocationFailure() {
  g_armed.store(false);
}

uint64_t AllocationsCounted() {
  return g_counted.load();
}

uint64_t LargestAllocationCounted() {
  return g_largest.load();
}

bool AllocationFailureThrown() {
  return g_thrown.load();
}

}  // namespace stress

// The replacements: plain, array and nothrow forms, and the deletes that match them; the aligned forms stay the
// library's, which pair with each other.
#define VDQX_REPLACEMENT __attribute__((visibility("default")))
#define VDQX_CALLER reinterpret_cast<uintptr_t>(__builtin_return_address(0))
VDQX_REPLACEMENT void* operator new(std::size_t size) {
  return stress::Allocate(size, VDQX_CALLER);
}
VDQX_REPLACEMENT void* operator new[](std::size_t size) {
  return stress::Allocate(size, VDQX_CALLER);
}
VDQX_REPLACEMENT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return stress::Allocate(size, VDQX_CALLER);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
VDQX_REPLACEMENT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return stress::Allocate(size, VDQX_CALLER);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
VDQX_REPLACEMENT void operator delete(void* block) noexcept {
  std::free(block);
}
VDQX_REPLACEMENT void operator delete[](void* block) noexcept {
  std::free(block);
}
VDQX_REPLACEMENT void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
VDQX_REPLACEMENT void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
VDQX_REPLACEMENT void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
VDQX_REPLACEMENT void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
