/*
 * Holds the process-wide adapter list behind one mutex; it starts as, and resets to, a single
 * default AdapterDescription.
 */
#include "dxgi_machine.h"

#include <mutex>

#include "dxgi_testing.h"

namespace dxgi {

namespace {

struct Adapters {
  std::mutex mutex;
  std::vector<AdapterDescription> list{AdapterDescription{}};
};

Adapters& State() {
  static Adapters adapters;
  return adapters;
}

}  // namespace

// Returns a copy, so callers can walk it or move from it while SetAdapters replaces the list.
std::vector<AdapterDescription> MachineAdapters() {
  Adapters& state = State();
  const std::lock_guard lock(state.mutex);
  return state.list;
}

namespace testing {

void SetAdapters(std::vector<AdapterDescription> adapters) {
  Adapters& state = State();
  const std::lock_guard lock(state.mutex);
  state.list = std::move(adapters);
}

void ResetAdapters() {
  SetAdapters({AdapterDescription{}});
}

}  // namespace testing

}  // namespace dxgi
