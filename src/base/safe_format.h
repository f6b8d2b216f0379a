#pragma once
// Formatting into a caller's fixed buffer. The text must fit: a text that does not leaves an empty, terminated
// buffer and the result -1, never a cut one.

#include <cstdarg>
#include <string>

#include "base/printf_format.h"

template <typename Char>
int SafeFormatV(Char* buffer, size_t capacity, const Char* format, va_list arguments) {
  if (!buffer || capacity == 0) return -1;
  const std::basic_string<Char> text = base::FormatPrintfV(format, arguments);
  if (!format || text.size() >= capacity) {
    buffer[0] = Char(0);
    return -1;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = Char(0);
  return static_cast<int>(text.size());
}

inline int SafeFormatA(char* buffer, size_t capacity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = SafeFormatV(buffer, capacity, format, arguments);
  va_end(arguments);
  return written;
}

inline int SafeFormatW(char16_t* buffer, size_t capacity, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = SafeFormatV(buffer, capacity, format, arguments);
  va_end(arguments);
  return written;
}
