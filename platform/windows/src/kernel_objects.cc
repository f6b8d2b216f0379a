#include "win32/kernel_objects.h"

#include "handle_table.h"
#include "injected_failure.h"

namespace win32 {

HANDLE InsertObjectHandle(std::shared_ptr<KernelObject> object) {
  return detail::InsertHandle(std::move(object));
}

std::shared_ptr<KernelObject> LookupObjectHandle(HANDLE handle) {
  return detail::LookupHandle(handle);
}

bool InjectedCallFails(const char* function, DWORD& error) {
  return detail::CallFails(function, error);
}

}  // namespace win32

extern "C" BOOL CompareObjectHandles(HANDLE first, HANDLE second) {
  const std::shared_ptr<win32::KernelObject> object = win32::detail::LookupHandle(first);
  return object && object == win32::detail::LookupHandle(second) ? TRUE : FALSE;
}
