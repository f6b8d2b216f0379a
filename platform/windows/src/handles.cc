#include "win32/handles.h"

#include "handle_table.h"
#include "win32/process.h"
#include "win32/threads.h"

extern "C" {

BOOL CloseHandle(HANDLE object) {
  if (object == GetCurrentProcess() || object == GetCurrentThread()) return TRUE;  // pseudo handles close as no-ops
  return win32::detail::RemoveHandle(object) ? TRUE : FALSE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD /*access*/,
                     BOOL /*inherit*/, DWORD options) {
  // Only this process's handles can be duplicated, into this process: no other process shares our table.
  if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = win32::detail::LookupHandle(source);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const HANDLE copy = win32::detail::InsertHandle(std::move(object));
  if (!copy) return FALSE;
  if (options & DUPLICATE_CLOSE_SOURCE) win32::detail::RemoveHandle(source);
  *target = copy;
  return TRUE;
}

}  // extern "C"
