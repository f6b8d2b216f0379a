#pragma once
// The process's operator new, replaced in the boundary tests: it counts allocations and, when armed, throws
// std::bad_alloc at the n-th allocation from then on, as a machine out of memory would. The replacement lives in the
// test program, so the loaded driver allocates through it too. Only allocations that the code of the chosen modules
// asks for count: the driver's and the renderer's are C++ to the core and may see bad_alloc, while the stand-ins of
// the system's C interfaces answer their callers with statuses, whatever they do inside.

#include <cstdint>
#include <initializer_list>

namespace stress {

// Which threads' allocations count towards the failing one.
enum class CountedThreads { kAny, kOthers };

// The modules (by the end of their file name) whose allocations count once armed; all count when none is named.
void CountAllocationsOf(std::initializer_list<const char*> modules);

// From now on, the allocation of number n (1 is the next) throws, and only that one; n = 0 only counts. With kOthers,
// the allocations of the arming thread are neither counted nor failed.
void ArmAllocationFailure(uint64_t n, CountedThreads threads = CountedThreads::kAny);
void DisarmAllocationFailure();
// Allocations counted since arming, and whether the armed one has been thrown.
uint64_t AllocationsCounted();
// The largest of the allocations counted since arming, in bytes.
uint64_t LargestAllocationCounted();
bool AllocationFailureThrown();

// Allocations of this thread during its lifetime are neither counted nor failed: the test's own stand-ins use it,
// so that each failure lands inside the driver.
class UncountedScope {
 public:
  UncountedScope();
  ~UncountedScope();
  UncountedScope(const UncountedScope&) = delete;
  UncountedScope& operator=(const UncountedScope&) = delete;
};

// Arms for its lifetime.
class ScopedAllocationFailure {
 public:
  explicit ScopedAllocationFailure(uint64_t n, CountedThreads threads = CountedThreads::kAny) {
    ArmAllocationFailure(n, threads);
  }
  ~ScopedAllocationFailure() { DisarmAllocationFailure(); }
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
};

}  // namespace stress
