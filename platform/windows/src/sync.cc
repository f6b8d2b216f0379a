#include "win32/sync.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handle_table.h"
#include "injected_failure.h"
#include "process_object.h"
#include "waitable.h"
#include "wide_text.h"
#include "win32/process.h"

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

// Named events of this process, so that a second creation with the name opens the first.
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

HANDLE Publish(std::shared_ptr<KernelObject> object, bool existed) {
  const HANDLE handle = InsertHandle(std::move(object));
  if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE MakeEvent(bool manualReset, bool initialState, LPCWSTR name) {
  if (CallFails("CreateEventW")) return nullptr;
  std::shared_ptr<EventObject> event;
  bool existed = false;
  {
    const std::lock_guard guard(WaitLock());
    if (name && *name) {
      event = NamedEvents().Find(name);
      existed = event != nullptr;
    }
    if (!event) {
      event = std::make_shared<EventObject>(manualReset, initialState);
      if (name && *name) NamedEvents().Add(name, event);
    }
  }
  return Publish(std::move(event), existed);
}

}  // namespace
}  // namespace win32::detail

using namespace win32::detail;

extern "C" {

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return MakeEvent(manualReset, initialState, name);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  const std::u16string wide = win32::text::FromAnsi(name ? name : "");
  return MakeEvent(manualReset, initialState, name ? wide.c_str() : nullptr);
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

}  // extern "C"
