#pragma once
// Links on the drive. With FILE_FLAG_OPEN_REPARSE_POINT, CreateFile does not follow a link that stands at the path:
// it fails with ERROR_CANT_ACCESS_FILE, so that a writer in a shared folder cannot be sent elsewhere.

#include "win32/types.h"

inline constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
inline constexpr DWORD ERROR_CANT_ACCESS_FILE = 1920;
