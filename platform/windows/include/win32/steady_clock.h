#pragma once
// The machine's steady clock, in nanoseconds. It runs with real time unless a test holds it; then it moves only when
// the test advances it, in every module of the process (driver, host and test alike).

#include <cstdint>

#include "win32/types.h"

namespace win32 {

VDQX_PLATFORM_API int64_t SteadyClockNanoseconds();
// Whether a test holds the clock: waits measured on it must then look again as it moves.
VDQX_PLATFORM_API bool SteadyClockHeld();

namespace testing {
// From now on the clock stands at its present value until AdvanceSteadyClock moves it.
VDQX_PLATFORM_API void HoldSteadyClock();
VDQX_PLATFORM_API void AdvanceSteadyClock(int64_t nanoseconds);
// The clock runs with real time again.
VDQX_PLATFORM_API void ReleaseSteadyClock();

// Holds the clock for a scope.
class HeldSteadyClock {
 public:
  HeldSteadyClock() { HoldSteadyClock(); }
  ~HeldSteadyClock() { ReleaseSteadyClock(); }
  HeldSteadyClock(const HeldSteadyClock&) = delete;
  HeldSteadyClock& operator=(const HeldSteadyClock&) = delete;
};
}  // namespace testing

}  // namespace win32
