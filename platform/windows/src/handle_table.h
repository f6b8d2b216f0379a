#pragma once
// The process's handle table: every HANDLE (and HKEY that is not a predefined root) names one entry, which shares
// ownership of a kernel object. Values are multiples of four from 4 up, so a HANDLE is never 0 or -1; freed values
// are used again. The table's lock guards the entries only; objects guard their own state.

#include <memory>

#include "win32/kernel_objects.h"
#include "win32/types.h"

namespace win32::detail {

// Stores the object and answers its new handle (null with ERROR_NOT_ENOUGH_MEMORY set when the table is full).
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes the entry; false (ERROR_INVALID_HANDLE) when there is none. The object goes when its last owner does.
bool RemoveHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> Lookup(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace win32::detail
