#include "win32/registry.h"

namespace {
// Loading and unloading hives needs the backup and restore privileges, which no process of the machine holds.
constexpr LSTATUS kPrivilegeNotHeld = 1314;  // ERROR_PRIVILEGE_NOT_HELD
}  // namespace

extern "C" {

LSTATUS RegLoadKeyW(HKEY key, LPCWSTR subKey, LPCWSTR file) {
  if ((key != HKEY_USERS && key != HKEY_LOCAL_MACHINE) || !subKey || !file) return ERROR_INVALID_PARAMETER;
  return kPrivilegeNotHeld;
}

LSTATUS RegUnLoadKeyW(HKEY key, LPCWSTR subKey) {
  if ((key != HKEY_USERS && key != HKEY_LOCAL_MACHINE) || !subKey) return ERROR_INVALID_PARAMETER;
  return kPrivilegeNotHeld;
}

}  // extern "C"
