#include "shared_surfaces/transport/permissions.h"

#include <vector>

#include "shared_surfaces/service_trace.h"
#include "win32/security.h"
#include "win32/security_descriptor.h"

namespace GenericIpc {

namespace {

constexpr DWORD kGenericRead = 0x80000000;
constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kGenericAll = 0x10000000;
constexpr DWORD kDelete = 0x00010000;
constexpr DWORD kReadWriteDelete = kGenericRead | kGenericWrite | kDelete;

struct Grant {
  WELL_KNOWN_SID_TYPE account;
  DWORD access;
};

}  // namespace

WinPermissions::~WinPermissions() {
  ReleasePermissions(attributes_);
}

std::unique_ptr<WinPermissions> GetPermissions(bool includeNetworkService) {
  const char* const function = "GetPermissions";
  std::vector<Grant> grants{{WinAuthenticatedUserSid, kReadWriteDelete}, {WinLocalSystemSid, kGenericAll}};
  if (includeNetworkService) grants.push_back({WinNetworkServiceSid, kReadWriteDelete});

  std::vector<std::vector<BYTE>> sids;
  std::vector<EXPLICIT_ACCESS_W> entries;
  for (const Grant& grant : grants) {
    std::vector<BYTE>& sid = sids.emplace_back(SECURITY_MAX_SID_SIZE);
    DWORD size = SECURITY_MAX_SID_SIZE;
    if (!CreateWellKnownSid(grant.account, nullptr, sid.data(), &size)) {
      gbuffer::DebugLine("%s: CreateWellKnownSid Error %u\n", function, GetLastError());
      return nullptr;
    }
  }
  for (size_t i = 0; i < grants.size(); ++i) {
    EXPLICIT_ACCESS_W entry{};
    entry.grfAccessPermissions = grants[i].access;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sids[i].data());
    entries.push_back(entry);
  }

  PACL acl = nullptr;
  if (const DWORD error = SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &acl);
      error != ERROR_SUCCESS) {
    gbuffer::DebugLine("%s: SetEntriesInAcl Error %u\n", function, error);
    return nullptr;
  }
  const PSECURITY_DESCRIPTOR descriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
  if (!descriptor) {
    gbuffer::DebugLine("%s: LocalAlloc Error %u\n", function, GetLastError());
    LocalFree(acl);
    return nullptr;
  }
  const char* failed = nullptr;
  if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION)) {
    failed = "%s: InitializeSecurityDescriptor Error %u\n";
  } else if (!SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE)) {
    failed = "%s: SetSecurityDescriptorDacl Error %u\n";
  }
  if (failed) {
    gbuffer::DebugLine(failed, function, GetLastError());
    LocalFree(descriptor);
    LocalFree(acl);
    return nullptr;
  }
  auto* attributes = new SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  return std::make_unique<WinPermissions>(attributes);
}

void ReleasePermissions(SECURITY_ATTRIBUTES* attributes) {
  if (!attributes) return;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &acl, &defaulted)) {
    gbuffer::DebugLine("%s: GetSecurityDescriptorDacl Error %u\n", "ReleasePermissions", GetLastError());
  } else if (acl) {
    LocalFree(acl);
  }
  LocalFree(attributes->lpSecurityDescriptor);
  delete attributes;
}

}  // namespace GenericIpc
