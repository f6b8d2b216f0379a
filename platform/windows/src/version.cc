/*
 * Answers the Windows version calls from values in the machine's registry, and lets tests set
 * those values. Queries read the registry afresh through ReadMachineVersion, so a change made by
 * SetWindowsVersion shows in the next call. RtlGetVersion and GetVersionExW share FillVersion and
 * differ only in how they report a refusal. VerSetConditionMask packs comparison conditions into a
 * mask, which VerifyVersionInfoW unpacks with ConditionOf and applies with Compare; both sides
 * depend on the order of kFieldOrder.
 */
#include "win32/version.h"

#include <cstring>
#include <string>

#include "registry_paths.h"
#include "wide_text.h"
#include "win32/machine_testing.h"
#include "win32/registry.h"

namespace {

constexpr DWORD kVersionInfoBytes = sizeof(OSVERSIONINFOW);
constexpr DWORD kVersionInfoExBytes = sizeof(OSVERSIONINFOEXW);
constexpr DWORD kConditionBits = 3;  // each field's condition takes three bits of the mask

struct MachineVersion {
  DWORD major = 0, minor = 0, build = 0;
  BYTE productType = VER_NT_WORKSTATION;
};

// The status is not looked at: value starts at 0, so a name that yields nothing reads as 0.
DWORD ReadDword(const char16_t* name) {
  DWORD value = 0, bytes = sizeof value;
  RegGetValueW(HKEY_LOCAL_MACHINE, win32::detail::registry::kCurrentVersionKey, name, RRF_RT_REG_DWORD, nullptr, &value,
               &bytes);
  return value;
}

std::u16string ReadString(const char16_t* name) {
  // Room for 127 characters and the terminator. A call that fails, for a missing value or one that
  // is too long, gives the empty string.
  char16_t text[128] = {};
  DWORD bytes = sizeof text;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, win32::detail::registry::kCurrentVersionKey, name, RRF_RT_REG_SZ, nullptr, text,
                   &bytes) != ERROR_SUCCESS)
    return {};
  return text;
}

// The version is what the machine's registry says, so that it is one fact for every reader.
MachineVersion ReadMachineVersion() {
  MachineVersion version;
  version.major = ReadDword(u"CurrentMajorVersionNumber");
  version.minor = ReadDword(u"CurrentMinorVersionNumber");
  const std::u16string build = ReadString(u"CurrentBuildNumber");
  // Digits accumulate from the left up to the first other character: 19045 grows as 1, 19, 190,
  // 1904, 19045. An empty string leaves 0.
  for (const char16_t c : build) {
    if (c < u'0' || c > u'9') break;
    version.build = version.build * 10 + (c - u'0');
  }
  if (ReadString(u"InstallationType") == u"Server") version.productType = VER_NT_SERVER;
  return version;
}

bool FillVersion(OSVERSIONINFOW* info) {
  if (!info || (info->dwOSVersionInfoSize != kVersionInfoBytes && info->dwOSVersionInfoSize != kVersionInfoExBytes))
    return false;
  const MachineVersion version = ReadMachineVersion();
  const DWORD size = info->dwOSVersionInfoSize;
  // Clears everything after the size field, which the caller set and which must survive, so that
  // members not filled below read as zero.
  std::memset(reinterpret_cast<uint8_t*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwBuildNumber = version.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  // Only the long structure has wProductType; writing it into the short one would go past its end.
  if (size == kVersionInfoExBytes) reinterpret_cast<OSVERSIONINFOEXW*>(info)->wProductType = version.productType;
  return true;
}

bool Compare(ULONGLONG actual, ULONGLONG wanted, BYTE condition) {
  switch (condition) {
    case VER_EQUAL:
      return actual == wanted;
    case VER_GREATER:
      return actual > wanted;
    case VER_GREATER_EQUAL:
      return actual >= wanted;
    case VER_LESS:
      return actual < wanted;
    case VER_LESS_EQUAL:
      return actual <= wanted;
    // A field whose group in the mask was never set has condition 0 and ends here, so its test
    // fails.
    default:
      return false;
  }
}

// The bit of each field in the type mask, in the order of the condition mask's three-bit groups.
constexpr DWORD kFieldOrder[] = {VER_MINORVERSION,
                                 VER_MAJORVERSION,
                                 VER_BUILDNUMBER,
                                 VER_PLATFORMID,
                                 VER_SERVICEPACKMINOR,
                                 VER_SERVICEPACKMAJOR,
                                 0x40,
                                 VER_PRODUCT_TYPE};

// The index in kFieldOrder gives the shift: VER_BUILDNUMBER stands at index 2, so its condition is
// in bits 6 to 8.
BYTE ConditionOf(ULONGLONG mask, DWORD field) {
  for (DWORD i = 0; i < std::size(kFieldOrder); ++i) {
    if (kFieldOrder[i] == field) return static_cast<BYTE>((mask >> (i * kConditionBits)) & 0x7);
  }
  return 0;
}

}  // namespace

extern "C" {

NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW info) {
  return FillVersion(info) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!FillVersion(info)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) {
  for (DWORD i = 0; i < std::size(kFieldOrder); ++i) {
    if (typeMask & kFieldOrder[i]) {
      // The group is cleared before it is set, so a second call for the same field replaces its
      // condition. VER_GREATER_EQUAL, which is 3, for the major version at index 1 becomes 3 << 3,
      // or 0x18.
      conditionMask &= ~(ULONGLONG{0x7} << (i * kConditionBits));
      conditionMask |= ULONGLONG{condition & 0x7u} << (i * kConditionBits);
    }
  }
  return conditionMask;
}

BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask) {
  if (!info || typeMask == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const MachineVersion version = ReadMachineVersion();
  // Major, minor and service pack compare as one version when they share a condition, as Windows does; here the
  // service pack is always 0.
  const struct {
    DWORD field;
    ULONGLONG actual;
    ULONGLONG wanted;
  } fields[] = {
      {VER_MAJORVERSION, version.major, info->dwMajorVersion},
      {VER_MINORVERSION, version.minor, info->dwMinorVersion},
      {VER_BUILDNUMBER, version.build, info->dwBuildNumber},
      {VER_PLATFORMID, VER_PLATFORM_WIN32_NT, info->dwPlatformId},
      {VER_SERVICEPACKMAJOR, 0, info->wServicePackMajor},
      {VER_SERVICEPACKMINOR, 0, info->wServicePackMinor},
      {VER_PRODUCT_TYPE, version.productType, info->wProductType},
  };
  // With one shared condition the pair is compared as a single number, major in the upper bits. A
  // machine at 10.0 asked for at least 6.1 compares 655360 with 393217 and passes, while the minor
  // version alone, 0 against 1, would fail.
  const bool majorAndMinor =
      (typeMask & VER_MAJORVERSION) && (typeMask & VER_MINORVERSION) &&
      ConditionOf(conditionMask, VER_MAJORVERSION) == ConditionOf(conditionMask, VER_MINORVERSION);
  bool matches = true;
  for (const auto& field : fields) {
    if (!(typeMask & field.field)) continue;
    // The minor version is already part of the number compared at the major version's turn.
    if (majorAndMinor && field.field == VER_MINORVERSION) continue;
    if (majorAndMinor && field.field == VER_MAJORVERSION) {
      matches &=
          Compare((version.major << 16) | version.minor, (ULONGLONG{info->dwMajorVersion} << 16) | info->dwMinorVersion,
                  ConditionOf(conditionMask, VER_MAJORVERSION));
      continue;
    }
    matches &= Compare(field.actual, field.wanted, ConditionOf(conditionMask, field.field));
  }
  // Tells a version that does not match from the bad arguments refused above, since both return
  // FALSE.
  if (!matches) SetLastError(ERROR_OLD_WIN_VERSION);
  return matches ? TRUE : FALSE;
}

}  // extern "C"

namespace win32::testing {

// Writes the same values under both keys; the queries above read only the first. The build is
// stored as text because ReadMachineVersion parses it from a string, while major and minor are
// DWORD values.
void SetWindowsVersion(const WindowsVersion& version) {
  win32::RegistryKey keys[] = {
      win32::RegistryKey::Create(HKEY_LOCAL_MACHINE, win32::detail::registry::kCurrentVersionKey),
      win32::RegistryKey::Create(HKEY_LOCAL_MACHINE, win32::detail::registry::kCurrentVersion32Key)};
  const std::u16string build = win32::text::ToUtf16(std::to_string(version.build));
  auto setDword = [](HKEY key, const char16_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  };
  auto setString = [](HKEY key, const char16_t* name, const std::u16string& value) {
    // The byte count includes the terminator: the text 19045 takes (5 + 1) * 2 = 12 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  };
  for (const auto& key : keys) {
    setDword(key.get(), u"CurrentMajorVersionNumber", version.major);
    setDword(key.get(), u"CurrentMinorVersionNumber", version.minor);
    setDword(key.get(), u"UBR", version.updateBuildRevision);
    setString(key.get(), u"CurrentBuildNumber", build);
    setString(key.get(), u"CurrentBuild", build);
    setString(key.get(), u"DisplayVersion", version.displayVersion);
    setString(key.get(), u"ProductName", version.productName);
    // Any type but workstation is stored as Server, so a domain controller reads back as
    // VER_NT_SERVER.
    setString(key.get(), u"InstallationType", version.productType == VER_NT_WORKSTATION ? u"Client" : u"Server");
  }
}

}  // namespace win32::testing
