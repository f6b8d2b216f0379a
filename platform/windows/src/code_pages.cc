#include "win32/code_pages.h"

#include <string>
#include <string_view>

#include "wide_text.h"

namespace {

constexpr DWORD kNoUnicodeTranslation = 1113;  // ERROR_NO_UNICODE_TRANSLATION

size_t Length(const char* text, int length) {
  return length >= 0 ? static_cast<size_t>(length) : std::char_traits<char>::length(text) + 1;
}
size_t Length(const char16_t* text, int length) {
  return length >= 0 ? static_cast<size_t>(length) : std::char_traits<char16_t>::length(text) + 1;
}

template <typename Text>
int Deliver(const Text& converted, typename Text::value_type* destination, int destinationSize) {
  if (destinationSize == 0) return static_cast<int>(converted.size());
  if (!destination || destinationSize < 0 || converted.size() > static_cast<size_t>(destinationSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  converted.copy(destination, converted.size());
  return static_cast<int>(converted.size());
}

}  // namespace

extern "C" {

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR destination,
                        int destinationSize) {
  if (!source || sourceLength == 0 || (codePage != CP_UTF8 && codePage != CP_ACP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string_view bytes(source, Length(source, sourceLength));
  const std::u16string converted = codePage == CP_UTF8 ? win32::text::ToUtf16(bytes) : win32::text::FromAnsi(bytes);
  // Valid UTF-8 comes back byte for byte; anything else had a sequence replaced.
  if (codePage == CP_UTF8 && (flags & MB_ERR_INVALID_CHARS) && win32::text::ToUtf8(converted) != bytes) {
    SetLastError(kNoUnicodeTranslation);
    return 0;
  }
  return Deliver(converted, destination, destinationSize);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR source, int sourceLength, LPSTR destination, int destinationSize,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (!source || sourceLength == 0 || (codePage != CP_UTF8 && codePage != CP_ACP) ||
      (codePage == CP_UTF8 && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string_view text(source, Length(source, sourceLength));
  std::string converted;
  if (codePage == CP_UTF8) {
    converted = win32::text::ToUtf8(text);
  } else {
    bool usedDefault = false;
    for (const char16_t unit : text) {
      const bool fits = unit <= 0xFF;
      usedDefault = usedDefault || !fits;
      converted.push_back(fits ? static_cast<char>(unit) : (defaultChar ? *defaultChar : '?'));
    }
    if (usedDefaultChar) *usedDefaultChar = usedDefault;
  }
  return Deliver(converted, destination, destinationSize);
}

}  // extern "C"
