#pragma once
// The system's message table: the text of a Win32 error code or an HRESULT, in the machine's one language, ending
// in a line break as the system's texts do. Codes the table does not know have no text.

#include <cstdarg>

#include "win32/types.h"

inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;

constexpr DWORD MAKELANGID(WORD primary, WORD sub) {
  return (DWORD{sub} << 10) | primary;
}

extern "C" {
// Only FORMAT_MESSAGE_FROM_SYSTEM (with or without FORMAT_MESSAGE_IGNORE_INSERTS) is offered. Gives the characters
// written, without the null that ends them; 0 with the last error ERROR_MR_MID_NOT_FOUND for a code without a text,
// ERROR_INSUFFICIENT_BUFFER when the text and its null do not fit, ERROR_INVALID_PARAMETER for other sources.
VDQX_PLATFORM_API DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                                       DWORD size, va_list* arguments);
}
