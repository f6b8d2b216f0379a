#pragma once
// The machine's drives: C:\... is $VDQX_MACHINE/drive/c/... (each letter its own folder), and folders or single
// files of Linux can be mapped in at a machine path (the application folder, modules). Machine paths compare
// without regard to case; a Linux name that differs only in case is found by looking in its folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

namespace win32::detail {

inline constexpr char16_t kApplicationFolder[] = u"C:\\Program Files\\Orvane\\YRA Client";

// A normalised machine path: drive letter (upper case) and its parts, no "." or "..".
struct MachinePathParts {
  char16_t drive = u'C';
  std::vector<std::u16string> parts;
  std::u16string Text() const;  // "C:\a\b", "C:\" for the root
};

// Normalises a machine path against the current folder. Fails (error set) for UNC and device paths, names with
// characters that Windows refuses, and ".." above the root. `wildcards` lets the last part hold * and ?.
bool ParseMachinePath(std::u16string_view path, MachinePathParts& parsed, DWORD& error, bool wildcards = false);

// The Linux path of a normalised machine path.
std::string HostPathOf(const MachinePathParts& parsed);

// The machine path of a Linux path, or empty when it is neither on a drive nor mapped.
std::u16string MachinePathOf(const std::string& hostPath);

// Maps a Linux folder or file at a machine path; false when that machine path is taken by another.
bool MapIntoDrive(const std::string& hostPath, std::u16string_view machinePath);

// The process's current folder, against which relative paths are read: C:\ (no call changes it).
MachinePathParts CurrentFolder();

// A Win32 error for an errno of a file call.
DWORD ErrorOfErrno(int error);

}  // namespace win32::detail
