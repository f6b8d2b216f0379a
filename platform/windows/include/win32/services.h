#pragma once
// Service-control handles. The machine runs no services: nothing opens one, and closing an unknown handle fails.

#include "win32/types.h"

using SC_HANDLE = HANDLE;

extern "C" {
VDQX_PLATFORM_API BOOL CloseServiceHandle(SC_HANDLE service);
}
