#pragma once
// Conversion between UTF-16 and 8-bit code pages. The machine's ANSI code page is Latin-1: each byte is the code
// unit of the same value. Invalid UTF-8 and unpaired surrogates become U+FFFD, as the flags 0 ask.

#include "win32/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

extern "C" {
// A length of -1 reads up to and including the terminator. A destination size of 0 asks for the needed size.
VDQX_PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength,
                                          LPWSTR destination, int destinationSize);
VDQX_PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength,
                                          LPSTR destination, int destinationSize, LPCSTR defaultChar,
                                          BOOL* usedDefaultChar);
}
