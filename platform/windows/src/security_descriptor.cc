/*
 * Allocates memory and keeps the DACL part of a security descriptor in a caller's buffer.
 * Initialization stamps the revision, and the DACL functions refuse a descriptor without it, so it
 * has to come first. Failures return FALSE or null and set the last error.
 */
#include "win32/security_descriptor.h"

#include <cstdlib>
#include <cstring>

extern "C" {

// LocalFree gives back with free, so the allocation is malloc's.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // A request for zero bytes gets one, so null can only mean that memory ran out.
  void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (!descriptor || revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* d = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  std::memset(d, 0, sizeof *d);
  d->Revision = static_cast<BYTE>(revision);
  return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl, BOOL defaulted) {
  auto* d = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if (!d || d->Revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Both flags are cleared first, so nothing from an earlier call survives.
  d->Control = static_cast<WORD>(d->Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  if (present) {
    d->Control |= SE_DACL_PRESENT;
    if (defaulted) d->Control |= SE_DACL_DEFAULTED;
    // Only the pointer is stored, so the ACL must outlive the descriptor. A null DACL marked
    // present stays distinct from no DACL.
    d->Dacl = dacl;
  } else {
    d->Dacl = nullptr;
  }
  return TRUE;
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL* present, PACL* dacl, BOOL* defaulted) {
  const auto* d = static_cast<const SECURITY_DESCRIPTOR*>(descriptor);
  if (!d || !present || !dacl || !defaulted || d->Revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *present = (d->Control & SE_DACL_PRESENT) ? TRUE : FALSE;
  *defaulted = (d->Control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
  *dacl = *present ? d->Dacl : nullptr;
  return TRUE;
}

}  // extern "C"
