#pragma once
// The utility library's diagnostics: one line of debugger output per call, no file, no level and no switch.
// The function name and line number are the caller's and are accepted for the call's readability alone: they do not
// appear in the line. A line is at most kDebugLogLineLimit characters; a longer one is cut (and loses its newline).

#include <cstddef>

inline constexpr size_t kDebugLogBufferSize = 260;
inline constexpr size_t kDebugLogLineLimit = kDebugLogBufferSize - 1;

void UtilDebugLogW(const char* function, int line, const char16_t* format, ...);
void UtilDebugLogA(const char* function, int line, const char* format, ...);
