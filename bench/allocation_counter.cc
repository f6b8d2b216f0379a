#include "allocation_counter.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {
std::atomic<uint64_t> allocations{0};
[[maybe_unused]] void Count() {
  allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace bench {
uint64_t AllocationCount() {
  return allocations.load(std::memory_order_relaxed);
}
}  // namespace bench

// Exported, so that the driver, loaded later, binds to these as well. A sanitizer has its own allocator in their
// place, and nothing is counted there.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
__attribute__((visibility("default"))) void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
__attribute__((visibility("default"))) void* realloc(void* pointer, size_t size) {
  Count();
  return __libc_realloc(pointer, size);
}
__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
}
#endif
