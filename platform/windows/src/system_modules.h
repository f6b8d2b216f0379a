#pragma once
// The system's own modules ("kernel32.dll", "ntdll.dll"): their functions are this library's, so a handle to one
// of them is a handle to this library, and GetProcAddress finds what it exports. Private to the stand-in.

#include <string_view>

#include "win32/types.h"

namespace win32::detail {

// The handle for a system module's name (with or without ".dll", in any case), or null for any other name.
HMODULE SystemModuleHandle(std::u16string_view name);

}  // namespace win32::detail
