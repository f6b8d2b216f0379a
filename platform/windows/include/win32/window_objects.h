#pragma once
// Window objects of the host: in this build a program's window may be an object of its own rather than a window of
// the machine, and its handle is the object's address. The machine keeps the addresses of the live ones, so that a
// handle can be told to designate one before anything is called through it.

#include <cstdint>

#include "win32/types.h"

namespace win32 {

VDQX_PLATFORM_API void RegisterWindowObject(const void* object);
VDQX_PLATFORM_API void UnregisterWindowObject(const void* object);
// Whether the handle is the address of a window object registered and not yet unregistered.
VDQX_PLATFORM_API bool IsWindowObject(uint64_t handle);

}  // namespace win32
