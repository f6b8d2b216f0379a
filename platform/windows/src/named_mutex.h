#pragma once
// A named mutex, shared by every process of the machine: a robust, recursive, process-shared mutex in a small file
// of the machine's objects/ folder. A process that dies holding it leaves it abandoned; the next owner is told so.
// Within one process every handle of a name shares one object.

#include <pthread.h>

#include <memory>
#include <optional>

#include "waitable.h"

namespace win32::detail {

class NamedMutex final : public Waitable {
 public:
  ~NamedMutex() override;
  bool TryAcquire(DWORD thread, bool& abandoned) override;
  void Undo(DWORD thread) override;
  bool NeedsPolling() const override { return true; }
  std::optional<DWORD> WaitAlone(DWORD milliseconds) override;
  bool Release();

  struct Shared;
  Shared* shared_ = nullptr;  // mapped from the file; the mutex lives there
};

// Opens (with `create`, creates) the mutex of a name; null with the last error set when it cannot.
std::shared_ptr<NamedMutex> OpenNamedMutex(const char16_t* name, bool create, bool& existed);

}  // namespace win32::detail
