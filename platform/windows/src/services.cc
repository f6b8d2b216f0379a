#include "win32/services.h"

extern "C" {

BOOL CloseServiceHandle(SC_HANDLE) {
  // The machine runs no services, so no handle is one of theirs.
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

}  // extern "C"
