#include "win32/sync.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handle_table.h"
#include "injected_failure.h"
#include "named_mutex.h"
#include "process_object.h"
#include "waitable.h"
#include "wide_text.h"
#include "win32/process.h"
#include "win32/threads.h"

namespace win32::detail {
namespace {

class EventObject final : public Waitable {
 public:
  EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
  bool TryAcquire(DWORD, bool&) override {
    if (!signalled_) return false;
    if (!manualReset_) signalled_ = false;
    return true;
  }
  void Undo(DWORD) override { signalled_ = true; }
  void Set(bool signalled) { signalled_ = signalled; }

 private:
  const bool manualReset_;
  bool signalled_;  // under WaitLock()
};

class SemaphoreObject final : public Waitable {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
  bool TryAcquire(DWORD, bool&) override {
    if (count_ == 0) return false;
    --count_;
    return true;
  }
  void Undo(DWORD) override { ++count_; }
  bool Release(LONG count, LONG* previous) {
    if (count <= 0 || count > maximum_ - count_) return false;
    if (previous) *previous = count_;
    count_ += count;
    return true;
  }

 private:
  LONG count_;  // under WaitLock()
  const LONG maximum_;
};

// A mutex of this process: owned by one thread, recursively.
class MutexObject final : public Waitable {
 public:
  bool TryAcquire(DWORD thread, bool&) override {
    if (owner_ != 0 && owner_ != thread) return false;
    owner_ = thread;
    ++recursion_;
    return true;
  }
  void Undo(DWORD) override {
    if (--recursion_ == 0) owner_ = 0;
  }
  bool Release(DWORD thread) {
    if (owner_ != thread) return false;
    Undo(thread);
    return true;
  }

 private:
  DWORD owner_ = 0;  // under WaitLock()
  unsigned recursion_ = 0;
};

// Named events and semaphores of this process, so that a second creation with the name opens the first.
template <typename Object>
class NamedObjects {
 public:
  std::shared_ptr<Object> Find(const std::u16string& name) {
    const auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : it->second.lock();
  }
  void Add(const std::u16string& name, const std::shared_ptr<Object>& object) { objects_[name] = object; }

 private:
  std::map<std::u16string, std::weak_ptr<Object>> objects_;  // under WaitLock()
};

NamedObjects<EventObject>& NamedEvents() {
  static auto* events = new NamedObjects<EventObject>;
  return *events;
}
NamedObjects<SemaphoreObject>& NamedSemaphores() {
  static auto* semaphores = new NamedObjects<SemaphoreObject>;
  return *semaphores;
}

HANDLE Publish(std::shared_ptr<KernelObject> object, bool existed) {
  const HANDLE handle = InsertHandle(std::move(object));
  if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE MakeEvent(bool manualReset, bool initialState, LPCWSTR name, bool openOnly) {
  if (CallFails(openOnly ? "OpenEventW" : "CreateEventW")) return nullptr;
  std::shared_ptr<EventObject> event;
  bool existed = false;
  {
    const std::lock_guard guard(WaitLock());
    if (name && *name) {
      event = NamedEvents().Find(name);
      existed = event != nullptr;
    }
    if (!event && openOnly) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if (!event) {
      event = std::make_shared<EventObject>(manualReset, initialState);
      if (name && *name) NamedEvents().Add(name, event);
    }
  }
  return Publish(std::move(event), existed && !openOnly);
}

}  // namespace
}  // namespace win32::detail

using namespace win32::detail;

extern "C" {

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return MakeEvent(manualReset, initialState, name, false);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  const std::u16string wide = win32::text::FromAnsi(name ? name : "");
  return MakeEvent(manualReset, initialState, name ? wide.c_str() : nullptr, false);
}

HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES, LPCWSTR name, DWORD flags, DWORD) {
  return MakeEvent(flags & CREATE_EVENT_MANUAL_RESET, flags & CREATE_EVENT_INITIAL_SET, name, false);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeEvent(false, false, name, true);
}

BOOL SetEvent(HANDLE event) {
  const auto object = Lookup<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::lock_guard guard(WaitLock());
  object->Set(true);
  NotifyWaiters();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  const auto object = Lookup<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::lock_guard guard(WaitLock());
  object->Set(false);
  return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  if (CallFails("CreateMutexW")) return nullptr;
  if (name && *name) {
    bool existed = false;
    auto mutex = OpenNamedMutex(name, true, existed);
    if (!mutex) return nullptr;
    // Only the creator takes an initial ownership; one that opens an existing mutex does not wait for it.
    if (initialOwner && !existed) {
      bool abandoned = false;
      mutex->TryAcquire(GetCurrentThreadId(), abandoned);
    }
    return Publish(std::move(mutex), existed);
  }
  auto mutex = std::make_shared<MutexObject>();
  if (initialOwner) {
    bool abandoned = false;
    const std::lock_guard guard(WaitLock());
    mutex->TryAcquire(GetCurrentThreadId(), abandoned);
  }
  return Publish(std::move(mutex), false);
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name) {
  const std::u16string wide = win32::text::FromAnsi(name ? name : "");
  return CreateMutexW(security, initialOwner, name ? wide.c_str() : nullptr);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  auto mutex = OpenNamedMutex(name, false, existed);
  return mutex ? Publish(std::move(mutex), false) : nullptr;
}

BOOL ReleaseMutex(HANDLE mutex) {
  const auto object = LookupHandle(mutex);
  if (const auto named = std::dynamic_pointer_cast<NamedMutex>(object)) {
    if (named->Release()) return TRUE;
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  const auto local = std::dynamic_pointer_cast<MutexObject>(object);
  if (!local) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::lock_guard guard(WaitLock());
  if (!local->Release(GetCurrentThreadId())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  NotifyWaiters();
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (CallFails("CreateSemaphoreW")) return nullptr;
  std::shared_ptr<SemaphoreObject> semaphore;
  bool existed = false;
  {
    const std::lock_guard guard(WaitLock());
    if (name && *name) {
      semaphore = NamedSemaphores().Find(name);
      existed = semaphore != nullptr;
    }
    if (!semaphore) {
      semaphore = std::make_shared<SemaphoreObject>(initialCount, maximumCount);
      if (name && *name) NamedSemaphores().Add(name, semaphore);
    }
  }
  return Publish(std::move(semaphore), existed);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
  const auto object = Lookup<SemaphoreObject>(semaphore);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::lock_guard guard(WaitLock());
  if (!object->Release(releaseCount, previousCount)) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  NotifyWaiters();
  return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (CallFails(count == 1 ? "WaitForSingleObject" : "WaitForMultipleObjects")) return WAIT_FAILED;
  std::vector<std::shared_ptr<Waitable>> owners;
  std::vector<Waitable*> waitables;
  for (DWORD i = 0; i < count; ++i) {
    auto object = objects[i] == GetCurrentProcess() ? CurrentProcessObject() : Lookup<Waitable>(objects[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    waitables.push_back(object.get());
    owners.push_back(std::move(object));
  }
  if (count == 1) {
    if (const auto alone = waitables[0]->WaitAlone(milliseconds)) return *alone;
  }
  return WaitForObjects(waitables.data(), count, waitAll, milliseconds);
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  section->lock = new std::recursive_mutex;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
  InitializeCriticalSection(section);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  static_cast<std::recursive_mutex*>(section->lock)->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return static_cast<std::recursive_mutex*>(section->lock)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  static_cast<std::recursive_mutex*>(section->lock)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete static_cast<std::recursive_mutex*>(section->lock);
  section->lock = nullptr;
}

// An SRW lock is one word: bit 0 is the writer, the rest counts readers in steps of two. Waiters sleep on the word.
namespace {
constexpr uintptr_t kWriter = 1;
constexpr uintptr_t kReader = 2;
void* AsWord(uintptr_t value) {
  return reinterpret_cast<void*>(value);
}
uintptr_t AsState(void* word) {
  return reinterpret_cast<uintptr_t>(word);
}
}  // namespace

void InitializeSRWLock(PSRWLOCK lock) {
  lock->Ptr = nullptr;
}

void AcquireSRWLockExclusive(PSRWLOCK lock) {
  std::atomic_ref<void*> word(lock->Ptr);
  for (;;) {
    void* expected = nullptr;
    if (word.compare_exchange_weak(expected, AsWord(kWriter), std::memory_order_acquire)) return;
    if (expected) word.wait(expected, std::memory_order_relaxed);
  }
}

BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock) {
  void* expected = nullptr;
  return std::atomic_ref<void*>(lock->Ptr).compare_exchange_strong(expected, AsWord(kWriter), std::memory_order_acquire)
             ? 1
             : 0;
}

void ReleaseSRWLockExclusive(PSRWLOCK lock) {
  std::atomic_ref<void*> word(lock->Ptr);
  word.store(nullptr, std::memory_order_release);
  word.notify_all();
}

void AcquireSRWLockShared(PSRWLOCK lock) {
  std::atomic_ref<void*> word(lock->Ptr);
  for (;;) {
    void* current = word.load(std::memory_order_relaxed);
    if (!(AsState(current) & kWriter)) {
      if (word.compare_exchange_weak(current, AsWord(AsState(current) + kReader), std::memory_order_acquire)) return;
      continue;
    }
    word.wait(current, std::memory_order_relaxed);
  }
}

void ReleaseSRWLockShared(PSRWLOCK lock) {
  std::atomic_ref<void*> word(lock->Ptr);
  void* current = word.load(std::memory_order_relaxed);
  while (!word.compare_exchange_weak(current, AsWord(AsState(current) - kReader), std::memory_order_release)) {
  }
  if (AsState(current) == kReader) word.notify_all();
}

}  // extern "C"
