#include "win32/process_list.h"

#include <vector>

#include "win32/handles.h"
#include "win32/process.h"

extern "C" {

BOOL EnumProcesses(DWORD* processIds, DWORD size, DWORD* returned) {
  if (!processIds || !returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return FALSE;
  const DWORD capacity = size / sizeof(DWORD);
  DWORD count = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && count < capacity; more = Process32NextW(snapshot, &entry))
    processIds[count++] = entry.th32ProcessID;
  CloseHandle(snapshot);
  *returned = count * sizeof(DWORD);
  return TRUE;
}

DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR name, DWORD length) {
  if (module || !name || length == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD size = length;
  if (!QueryFullProcessImageNameW(process, 0, name, &size)) return 0;
  return size;
}

}  // extern "C"
