#include "win32/steady_clock.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> g_held{false};
std::atomic<int64_t> g_heldNanoseconds{0};

int64_t RealNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

namespace win32 {

int64_t SteadyClockNanoseconds() {
  return g_held.load(std::memory_order_acquire) ? g_heldNanoseconds.load(std::memory_order_acquire) : RealNanoseconds();
}

bool SteadyClockHeld() {
  return g_held.load(std::memory_order_acquire);
}

namespace testing {

void HoldSteadyClock() {
  if (g_held.load(std::memory_order_acquire)) return;
  g_heldNanoseconds.store(RealNanoseconds(), std::memory_order_release);
  g_held.store(true, std::memory_order_release);
}

void AdvanceSteadyClock(int64_t nanoseconds) {
  g_heldNanoseconds.fetch_add(nanoseconds, std::memory_order_acq_rel);
}

void ReleaseSteadyClock() {
  g_held.store(false, std::memory_order_release);
}

}  // namespace testing

}  // namespace win32
