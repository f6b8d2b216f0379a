#pragma once
// Where the machine keeps named interprocess objects (shared memory, message queues). On Windows a directory such
// as C:\Windows\Temp holds them; here the Windows directory leads to a private place on a memory file system, so
// that pixels shared between processes never reach a disk and no other user can open them. These calls belong to
// the stand-in alone.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

namespace win32 {

// The native directory that stands for windowsDirectory ("C:\Windows\Temp"), made when missing with every level
// private to the user. Empty when it cannot be made or the path leaves its drive.
VDQX_PLATFORM_API std::string InterprocessDirectory(std::string_view windowsDirectory);

// Whether the memory file system under nativeDirectory has bytes free for a new object.
VDQX_PLATFORM_API bool InterprocessSpaceAvailable(const std::string& nativeDirectory, uint64_t bytes);

// Gives every byte of the object file at nativePath its memory now, so that touching its mapping later cannot
// fault. False when the memory is not there.
VDQX_PLATFORM_API bool BackInterprocessObject(const std::string& nativePath);

// The names of the objects in nativeDirectory.
VDQX_PLATFORM_API std::vector<std::string> InterprocessObjectNames(const std::string& nativeDirectory);

}  // namespace win32
