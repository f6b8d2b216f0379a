#include "handle_table.h"

#include <mutex>
#include <vector>

namespace win32::detail {
namespace {

constexpr uintptr_t kHandleStep = 4;
constexpr size_t kMaxHandles = 1 << 20;

struct HandleTable {
  std::mutex lock;
  std::vector<std::shared_ptr<KernelObject>> entries;  // entry i is handle (i + 1) * kHandleStep
  std::vector<size_t> freeEntries;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // handles may be closed by threads that outlive main
  return *table;
}

bool IndexOf(HANDLE handle, size_t& index) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || value % kHandleStep != 0) return false;
  index = value / kHandleStep - 1;
  return true;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  const std::lock_guard guard(table.lock);
  size_t index = 0;
  if (!table.freeEntries.empty()) {
    index = table.freeEntries.back();
    table.freeEntries.pop_back();
    table.entries[index] = std::move(object);
  } else {
    if (table.entries.size() >= kMaxHandles) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    index = table.entries.size();
    table.entries.push_back(std::move(object));
  }
  return reinterpret_cast<HANDLE>((index + 1) * kHandleStep);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  size_t index = 0;
  const std::lock_guard guard(table.lock);
  if (!IndexOf(handle, index) || index >= table.entries.size()) return nullptr;
  return table.entries[index];
}

bool RemoveHandle(HANDLE handle) {
  HandleTable& table = Table();
  size_t index = 0;
  std::shared_ptr<KernelObject> released;  // destroyed after the lock: a destructor may close other handles
  {
    const std::lock_guard guard(table.lock);
    if (!IndexOf(handle, index) || index >= table.entries.size() || !table.entries[index]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    released = std::move(table.entries[index]);
    table.freeEntries.push_back(index);
  }
  return true;
}

}  // namespace win32::detail
