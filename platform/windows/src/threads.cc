#include "win32/threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <thread>

#include "handle_table.h"
#include "injected_failure.h"
#include "waitable.h"
#include "wide_text.h"

namespace win32::detail {
namespace {

constexpr size_t kThreadNameMaxBytes = 15;  // what pthread_setname_np accepts

// A thread made by CreateThread: signalled when it has ended, with its exit code. The running thread holds a
// reference, so the object outlives its handles while it runs.
class ThreadObject final : public Waitable {
 public:
  bool TryAcquire(DWORD, bool&) override { return finished_; }

  // Under WaitLock().
  bool finished_ = false;
  bool started_ = false;  // released from CREATE_SUSPENDED
  DWORD exitCode_ = STILL_ACTIVE;
  DWORD threadId_ = 0;
  pthread_t native_{};
  std::condition_variable changed_;  // started_ or threadId_ changed
};

// Threads that this library did not start (the main thread, threads of std::thread) are only known by id.
const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

}  // namespace

std::shared_ptr<ThreadObject> LookupThread(HANDLE handle) {
  return Lookup<ThreadObject>(handle);
}

}  // namespace win32::detail

using win32::detail::ThreadObject;

extern "C" {

HANDLE CreateThread(LPSECURITY_ATTRIBUTES /*security*/, SIZE_T /*stackSize*/, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (win32::detail::CallFails("CreateThread")) return nullptr;
  auto object = std::make_shared<ThreadObject>();
  object->started_ = !(creationFlags & CREATE_SUSPENDED);
  const HANDLE handle = win32::detail::InsertHandle(object);
  if (!handle) return nullptr;
  try {
    std::thread([object, start, parameter] {
      {
        // A suspended thread waits here until ResumeThread, before it runs any of the caller's code.
        std::unique_lock guard(win32::detail::WaitLock());
        object->threadId_ = GetCurrentThreadId();
        object->native_ = pthread_self();
        object->changed_.notify_all();
        object->changed_.wait(guard, [&] { return object->started_; });
      }
      const DWORD code = start(parameter);
      const std::lock_guard guard(win32::detail::WaitLock());
      object->exitCode_ = code;
      object->finished_ = true;
      win32::detail::NotifyWaiters();
    }).detach();
  } catch (const std::exception&) {
    win32::detail::RemoveHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) {
    // The id is the new thread's own: wait the moment it takes to publish it.
    std::unique_lock guard(win32::detail::WaitLock());
    object->changed_.wait(guard, [&] { return object->threadId_ != 0; });
    *threadId = object->threadId_;
  }
  return handle;
}

DWORD ResumeThread(HANDLE thread) {
  const auto object = win32::detail::LookupThread(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  const std::lock_guard guard(win32::detail::WaitLock());
  const DWORD previous = object->started_ ? 0 : 1;  // the suspend count before the call
  object->started_ = true;
  object->changed_.notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  const auto object = win32::detail::LookupThread(thread);
  if (!object || !exitCode) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::lock_guard guard(win32::detail::WaitLock());
  *exitCode = object->exitCode_;
  return TRUE;
}

HANDLE GetCurrentThread() {
  return win32::detail::kCurrentThreadPseudoHandle;
}

DWORD GetCurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

DWORD GetThreadId(HANDLE thread) {
  if (thread == GetCurrentThread()) return GetCurrentThreadId();
  const auto object = win32::detail::LookupThread(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::unique_lock guard(win32::detail::WaitLock());
  return object->threadId_;
}

HRESULT SetThreadDescription(HANDLE thread, LPCWSTR description) {
  std::string name = win32::text::ToUtf8(win32::text::View(description));
  if (name.size() > win32::detail::kThreadNameMaxBytes) name.resize(win32::detail::kThreadNameMaxBytes);
  pthread_t native = pthread_self();
  if (thread != GetCurrentThread()) {
    const auto object = win32::detail::LookupThread(thread);
    if (!object) return E_HANDLE;
    std::unique_lock guard(win32::detail::WaitLock());
    if (object->finished_ || object->threadId_ == 0) return E_HANDLE;
    native = object->native_;
  }
  return pthread_setname_np(native, name.c_str()) == 0 ? S_OK : E_FAIL;
}

}  // extern "C"
