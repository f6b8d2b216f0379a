#pragma once
// For the other stand-in libraries: kernel objects of their own kinds (a fence or a resource shared between devices)
// named by real handles of this process, which CloseHandle and DuplicateHandle treat like every other handle, and
// the failures that tests arm (win32/machine_testing.h) asked for by the name of any stand-in call.

#include <memory>

#include "win32/types.h"

extern "C" {
// TRUE when both open handles name one kernel object.
VDQX_PLATFORM_API BOOL CompareObjectHandles(HANDLE first, HANDLE second);
}

namespace win32 {

namespace detail {
class KernelObject {
 public:
  virtual ~KernelObject() = default;
};
}  // namespace detail

using KernelObject = detail::KernelObject;

// A new handle to the object; null when the table is full.
VDQX_PLATFORM_API HANDLE InsertObjectHandle(std::shared_ptr<KernelObject> object);
// The object that an open handle names; empty for a closed or foreign handle.
VDQX_PLATFORM_API std::shared_ptr<KernelObject> LookupObjectHandle(HANDLE handle);
// True when a test armed this call of `function` to fail; the armed error is then given.
VDQX_PLATFORM_API bool InjectedCallFails(const char* function, DWORD& error);

}  // namespace win32
