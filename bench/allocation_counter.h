#pragma once
// Counts the heap allocations of the whole process, the loaded driver's included: the program that links
// allocation_counter.cc takes malloc's place and hands each call on to the C library. Under AddressSanitizer
// nothing is counted.

#include <cstdint>

namespace bench {

uint64_t AllocationCount();

}  // namespace bench
