#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "identity_facts.h"
#include "sid_text.h"
#include "win32/files.h"
#include "win32/process.h"
#include "win32/security.h"

// An access list in one block of memory that LocalFree releases: a count and the entries.
struct AclEntry {
  DWORD mask;
  DWORD mode;
  DWORD inheritance;
  BYTE sid[SECURITY_MAX_SID_SIZE];
};
struct ACL__ {
  DWORD count;
  AclEntry entries[1];
};

namespace {

// A file's list is its Linux permission bits: the owner's entry and Everyone's.
constexpr const char16_t* kEveryone = u"S-1-1-0";
constexpr mode_t kReadBit = 4;
constexpr mode_t kWriteBit = 2;
constexpr mode_t kExecuteBit = 1;
constexpr int kOwnerShift = 6;
constexpr int kOtherShift = 0;

PACL AllocateAcl(const std::vector<AclEntry>& entries) {
  const size_t bytes = offsetof(ACL__, entries) + sizeof(AclEntry) * std::max<size_t>(entries.size(), 1);
  auto* acl = static_cast<ACL__*>(std::calloc(1, bytes));
  if (!acl) return nullptr;
  acl->count = static_cast<DWORD>(entries.size());
  if (!entries.empty()) std::memcpy(acl->entries, entries.data(), sizeof(AclEntry) * entries.size());
  return acl;
}

std::vector<AclEntry> EntriesOf(PACL acl) {
  std::vector<AclEntry> entries;
  if (acl) entries.assign(acl->entries, acl->entries + acl->count);
  return entries;
}

bool MakeEntry(std::u16string_view sidText, DWORD mask, DWORD mode, DWORD inheritance, AclEntry& entry) {
  const auto bytes = win32::detail::SidBytesFromText(sidText);
  if (!bytes || bytes->size() > sizeof entry.sid) return false;
  entry = {mask, mode, inheritance, {}};
  std::memcpy(entry.sid, bytes->data(), bytes->size());
  return true;
}

DWORD MaskOfBits(mode_t bits) {
  if ((bits & 7) == 7) return GENERIC_ALL;
  return ((bits & kReadBit) ? GENERIC_READ : 0) | ((bits & kWriteBit) ? GENERIC_WRITE : 0) |
         ((bits & kExecuteBit) ? GENERIC_EXECUTE : 0);
}

mode_t BitsOfMask(DWORD mask) {
  if (mask & GENERIC_ALL) return 7;
  return ((mask & GENERIC_READ) ? kReadBit : 0) | ((mask & GENERIC_WRITE) ? kWriteBit : 0) |
         ((mask & GENERIC_EXECUTE) ? kExecuteBit : 0);
}

std::u16string OwnerSid() {
  return win32::detail::IdentityOfProcess(GetCurrentProcessId()).userSid;
}

}  // namespace

namespace win32 {

std::vector<AccessEntry> ReadAccessEntries(PACL acl) {
  std::vector<AccessEntry> entries;
  for (const AclEntry& entry : EntriesOf(acl))
    entries.push_back({detail::SidText(const_cast<BYTE*>(entry.sid)), entry.mask, static_cast<ACCESS_MODE>(entry.mode),
                       entry.inheritance});
  return entries;
}

}  // namespace win32

extern "C" {

DWORD GetNamedSecurityInfoW(LPCWSTR name, SE_OBJECT_TYPE type, DWORD securityInfo, PSID* owner, PSID* group, PACL* dacl,
                            PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  if (!name || type != SE_FILE_OBJECT || !descriptor || !(securityInfo & DACL_SECURITY_INFORMATION) || !dacl)
    return ERROR_INVALID_PARAMETER;
  const std::string host = win32::HostPath(name);
  struct stat info {};
  if (host.empty() || ::stat(host.c_str(), &info) != 0) return ERROR_FILE_NOT_FOUND;
  std::vector<AclEntry> entries(2);
  if (!MakeEntry(OwnerSid(), MaskOfBits(info.st_mode >> kOwnerShift), SET_ACCESS, NO_INHERITANCE, entries[0]) ||
      !MakeEntry(kEveryone, MaskOfBits(info.st_mode >> kOtherShift), SET_ACCESS, NO_INHERITANCE, entries[1]))
    return ERROR_INVALID_SID;
  if (entries[1].mask == 0) entries.pop_back();
  // The descriptor is the list itself: the caller frees the one block and the list with it.
  const PACL acl = AllocateAcl(entries);
  if (!acl) return ERROR_NOT_ENOUGH_MEMORY;
  *descriptor = acl;
  *dacl = acl;
  if (owner) *owner = nullptr;
  if (group) *group = nullptr;
  if (sacl) *sacl = nullptr;
  return ERROR_SUCCESS;
}

DWORD SetEntriesInAclW(ULONG count, PEXPLICIT_ACCESS_W explicitEntries, PACL oldAcl, PACL* newAcl) {
  if (!newAcl || (count && !explicitEntries)) return ERROR_INVALID_PARAMETER;
  std::vector<AclEntry> entries = EntriesOf(oldAcl);
  for (ULONG i = 0; i < count; ++i) {
    const EXPLICIT_ACCESS_W& given = explicitEntries[i];
    if (given.Trustee.TrusteeForm != TRUSTEE_IS_SID) return ERROR_INVALID_PARAMETER;
    const std::u16string sid = win32::detail::SidText(given.Trustee.ptstrName);
    if (sid.empty()) return ERROR_INVALID_SID;
    AclEntry* existing = nullptr;
    for (AclEntry& entry : entries)
      if (win32::detail::SidText(entry.sid) == sid) existing = &entry;
    AclEntry made{};
    if (!MakeEntry(sid, given.grfAccessPermissions, given.grfAccessMode, given.grfInheritance, made))
      return ERROR_INVALID_SID;
    switch (given.grfAccessMode) {
      case SET_ACCESS:
        if (existing)
          *existing = made;
        else
          entries.push_back(made);
        break;
      case GRANT_ACCESS:
        if (existing)
          existing->mask |= made.mask;
        else
          entries.push_back(made);
        break;
      case DENY_ACCESS:
      case REVOKE_ACCESS:
        std::erase_if(entries, [&](const AclEntry& entry) {
          return win32::detail::SidText(const_cast<BYTE*>(entry.sid)) == sid;
        });
        break;
      default:
        return ERROR_INVALID_PARAMETER;
    }
  }
  *newAcl = AllocateAcl(entries);
  return *newAcl ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

DWORD SetNamedSecurityInfoW(LPWSTR name, SE_OBJECT_TYPE type, DWORD securityInfo, PSID, PSID, PACL dacl, PACL) {
  if (!name || type != SE_FILE_OBJECT || !(securityInfo & DACL_SECURITY_INFORMATION) || !dacl)
    return ERROR_INVALID_PARAMETER;
  const std::string host = win32::HostPath(name);
  struct stat info {};
  if (host.empty() || ::stat(host.c_str(), &info) != 0) return ERROR_FILE_NOT_FOUND;
  // Everyone's bits are what the list gives Everyone (nothing when it has no entry); the owner's change only when
  // the list names the owner.
  mode_t mode = info.st_mode & 07777 & ~static_cast<mode_t>(07 << kOtherShift);
  const std::u16string owner = OwnerSid();
  for (const AclEntry& entry : EntriesOf(dacl)) {
    const std::u16string sid = win32::detail::SidText(const_cast<BYTE*>(entry.sid));
    if (sid == owner) mode = (mode & ~static_cast<mode_t>(07 << kOwnerShift)) | BitsOfMask(entry.mask) << kOwnerShift;
    if (sid == kEveryone) mode |= BitsOfMask(entry.mask) << kOtherShift;
  }
  return ::chmod(host.c_str(), mode) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // extern "C"
