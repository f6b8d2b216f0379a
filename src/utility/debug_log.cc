#include "utility/debug_log.h"

#include <cstdarg>
#include <string>

#include "base/printf_format.h"
#include "win32/debug.h"

namespace {

template <typename Char>
std::basic_string<Char> CutToLine(std::basic_string<Char> text) {
  if (text.size() > kDebugLogLineLimit) text.resize(kDebugLogLineLimit);
  return text;
}

}  // namespace

void UtilDebugLogW(const char*, int, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::u16string line = CutToLine(base::FormatPrintfV(format, arguments));
  va_end(arguments);
  OutputDebugStringW(line.c_str());
}

void UtilDebugLogA(const char*, int, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string line = CutToLine(base::FormatPrintfV(format, arguments));
  va_end(arguments);
  OutputDebugStringA(line.c_str());
}
