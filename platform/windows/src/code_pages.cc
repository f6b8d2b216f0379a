#include "win32/code_pages.h"

#include <string>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

size_t Length(const char* text, int length) {
  return length >= 0 ? static_cast<size_t>(length) : std::char_traits<char>::length(text) + 1;
}
size_t Length(const char16_t* text, int length) {
  return length >= 0 ? static_cast<size_t>(length) : std::char_traits<char16_t>::length(text) + 1;
}

// Decodes one UTF-8 sequence at text[i]; returns the code point or -1 for an invalid sequence, and advances i past
// what it consumed (one byte for an invalid start, so that decoding resynchronises at the next byte).
long DecodeUtf8(const unsigned char* text, size_t size, size_t& i) {
  const unsigned char lead = text[i++];
  if (lead < 0x80) return lead;
  int extra = 0;
  long point = 0;
  long minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, point = lead & 0x07, minimum = 0x10000;
  } else {
    return -1;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= size || (text[i] & 0xC0) != 0x80) return -1;
    point = (point << 6) | (text[i++] & 0x3F);
  }
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return -1;
  return point;
}

std::u16string FromUtf8(const char* source, size_t size, bool& invalid) {
  std::u16string out;
  invalid = false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  for (size_t i = 0; i < size;) {
    const long point = DecodeUtf8(bytes, size, i);
    if (point < 0) {
      invalid = true;
      out.push_back(kReplacement);
    } else if (point >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(point));
    }
  }
  return out;
}

void AppendUtf8(std::string& out, unsigned long point) {
  if (point < 0x80) {
    out.push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (point >> 6)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

std::string ToUtf8(const char16_t* source, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    const char16_t unit = source[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) + (source[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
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
  const size_t size = Length(source, sourceLength);
  std::u16string converted;
  if (codePage == CP_UTF8) {
    bool invalid = false;
    converted = FromUtf8(source, size, invalid);
    if ((flags & MB_ERR_INVALID_CHARS) && invalid) {
      SetLastError(1113);  // ERROR_NO_UNICODE_TRANSLATION
      return 0;
    }
  } else {
    for (size_t i = 0; i < size; ++i) converted.push_back(static_cast<unsigned char>(source[i]));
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
  const size_t size = Length(source, sourceLength);
  std::string converted;
  if (codePage == CP_UTF8) {
    converted = ToUtf8(source, size);
  } else {
    bool usedDefault = false;
    for (size_t i = 0; i < size; ++i) {
      const bool fits = source[i] <= 0xFF;
      usedDefault = usedDefault || !fits;
      converted.push_back(fits ? static_cast<char>(source[i]) : (defaultChar ? *defaultChar : '?'));
    }
    if (usedDefaultChar) *usedDefaultChar = usedDefault;
  }
  return Deliver(converted, destination, destinationSize);
}

}  // extern "C"
