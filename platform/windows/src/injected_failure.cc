#include "injected_failure.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "win32/machine_testing.h"

namespace win32::detail {
namespace {

struct ArmedFailure {
  std::string function;
  unsigned callsToSkip = 0;  // calls that still succeed before this one fails
  bool everyCall = false;
  DWORD error = ERROR_SUCCESS;
};

struct FailureTable {
  std::mutex lock;
  std::vector<ArmedFailure> armed;
  std::atomic<bool> any{false};
};

FailureTable& Table() {
  static FailureTable* table = new FailureTable;  // lives until exit: calls may come from threads that outlive main
  return *table;
}

}  // namespace

bool CallFails(const char* function, DWORD& error) {
  FailureTable& table = Table();
  if (!table.any.load(std::memory_order_relaxed)) return false;
  const std::lock_guard guard(table.lock);
  for (auto it = table.armed.begin(); it != table.armed.end(); ++it) {
    if (it->function != function) continue;
    if (it->everyCall) {
      error = it->error;
      return true;
    }
    if (it->callsToSkip > 0) {
      --it->callsToSkip;
      continue;
    }
    error = it->error;
    table.armed.erase(it);
    table.any.store(!table.armed.empty(), std::memory_order_relaxed);
    return true;
  }
  return false;
}

bool CallFails(const char* function) {
  DWORD error = ERROR_SUCCESS;
  if (!CallFails(function, error)) return false;
  SetLastError(error);
  return true;
}

}  // namespace win32::detail

namespace win32::testing {

void FailCall(std::string_view function, unsigned nthCall, DWORD error) {
  auto& table = detail::Table();
  const std::lock_guard guard(table.lock);
  table.armed.push_back({std::string(function), nthCall > 0 ? nthCall - 1 : 0, false, error});
  table.any.store(true, std::memory_order_relaxed);
}

void FailEveryCall(std::string_view function, DWORD error) {
  auto& table = detail::Table();
  const std::lock_guard guard(table.lock);
  table.armed.push_back({std::string(function), 0, true, error});
  table.any.store(true, std::memory_order_relaxed);
}

void ClearFailures() {
  auto& table = detail::Table();
  const std::lock_guard guard(table.lock);
  table.armed.clear();
  table.any.store(false, std::memory_order_relaxed);
}

}  // namespace win32::testing
