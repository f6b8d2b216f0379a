#pragma once
// Conversions between the platform's UTF-16 text and the UTF-8 that Linux speaks, and the case folding that the
// registry and the drive use to compare names. Private to the stand-in.

#include <string>
#include <string_view>

#include "win32/types.h"

namespace win32::text {

// Unpaired surrogates and invalid UTF-8 become U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

// The machine's ANSI code page is Latin-1: a byte is the code unit of the same value; others become '?'.
std::u16string FromAnsi(std::string_view text);
std::string ToAnsi(std::u16string_view text);

// The text of a C string, or empty for null.
std::u16string_view View(LPCWSTR text);

// Upper case for comparing names without regard to case: Latin, Greek and Cyrillic letters; others stay.
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);

// Copies text with its terminator into a buffer of `capacity` characters; false (nothing written) when it does not
// fit.
bool CopyTerminated(std::u16string_view text, LPWSTR buffer, size_t capacity);

}  // namespace win32::text
