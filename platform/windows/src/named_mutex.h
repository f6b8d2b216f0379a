#pragma once
// A named mutex, shared by every process of the machine: a robust, recursive, process-shared mutex in a small file
// of the machine's objects/ folder. A process that dies holding it leaves it abandoned; the next owner is told so.
// Within one process every handle of a name shares one object.

#include <pthread.h>

#include <atomic>
#include <cstdint>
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
  // False, touching nothing, unless the calling thread holds the mutex.
  bool Release();

  struct Shared;
  Shared* shared_ = nullptr;  // mapped from the file; the mutex lives there

 private:
  // Which thread of this process holds the mutex, and how often it took it. Only the holder changes the depth, so
  // a release by any other thread is refused before the system mutex is touched.
  void Took();
  void Gave();
  std::atomic<DWORD> holder_{0};
  uint32_t depth_ = 0;
};

// Opens (with `create`, creates) the mutex of a name; null with the last error set when it cannot.
std::shared_ptr<NamedMutex> OpenNamedMutex(const char16_t* name, bool create, bool& existed);

}  // namespace win32::detail
