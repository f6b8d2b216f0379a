#include "win32/threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Threads are known by id only; the pseudo-handle stands for whichever thread uses it.
const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

}  // namespace

extern "C" {

HANDLE GetCurrentThread() {
  return kCurrentThreadPseudoHandle;
}

DWORD GetCurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

}  // extern "C"
