#pragma once
// Calls that a test made fail on purpose (win32/machine_testing.h). Every stand-in function that a test may want to
// fail asks CallFails with its Win32 name at its start; when nothing is armed this costs one relaxed load.

#include "win32/types.h"

namespace win32::detail {

// True when this call of `function` is to fail; the error is then already set as the last error.
bool CallFails(const char* function);
// The same, giving the error instead of setting it (for functions that answer a status).
bool CallFails(const char* function, DWORD& error);

}  // namespace win32::detail
