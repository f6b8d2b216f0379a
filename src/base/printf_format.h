/*
 * Builds a string by walking the format once, copying plain characters and turning each '%'
 * directive into text. FormatPrintfV keeps flags, width and precision in variables and also in a
 * narrow directive string; integers and floating-point numbers hand that string to snprintf, while
 * text and characters are padded by AppendPadded. Arguments leave the va_list in format order, so
 * the size and character width parsed for a directive decide how its argument is read. A null
 * format gives an empty string.
 */
#pragma once
// printf-style formatting with the Windows meaning of the conversions, for narrow (char) and wide (char16_t) format
// texts alike: "%s" and "%c" take the format's own character width ("%hs"/"%hc" narrow, "%ls"/"%lc"/"%S"/"%C"
// wide), "l" is 32 bits (so DWORD goes with "%lu"), "ll", "I64" and "z" are 64 bits. The C library formats the numbers.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace base {

namespace printf_detail {

template <typename Char>
void AppendPadded(std::basic_string<Char>& out, std::basic_string_view<Char> text, int width, bool left) {
  // The parser passes -1 when no width was given, which means no padding. Comparing before
  // subtracting keeps a text longer than the width from wrapping the unsigned difference.
  const size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
  if (!left) out.append(pad, Char(' '));
  out.append(text);
  if (left) out.append(pad, Char(' '));
}

// A null pointer prints as "(null)" in the source's own character width, so the loop reads it like
// other text. A negative precision sets no limit; 0 gives an empty string.
template <typename Char, typename Source>
std::basic_string<Char> Widen(const Source* text, int precision) {
  std::basic_string<Char> out;
  if (!text)
    text = reinterpret_cast<const Source*>(sizeof(Source) == 1 ? static_cast<const void*>("(null)")
                                                               : static_cast<const void*>(u"(null)"));
  for (size_t i = 0; text[i] && (precision < 0 || i < static_cast<size_t>(precision)); ++i)
    out.push_back(static_cast<Char>(sizeof(Source) > sizeof(Char)
                                        ? static_cast<unsigned char>(text[i])
                                        : static_cast<std::make_unsigned_t<Source>>(text[i])));
  return out;
}

}  // namespace printf_detail

template <typename Char>
std::basic_string<Char> FormatPrintfV(const Char* format, va_list arguments) {
  using namespace printf_detail;
  std::basic_string<Char> out;
  if (!format) return out;
  for (const Char* p = format; *p; ++p) {
    if (*p != Char('%')) {
      out.push_back(*p);
      continue;
    }
    if (p[1] == Char('%')) {
      out.push_back(*++p);
      continue;
    }
    std::string directive = "%";
    bool left = false;
    for (++p; *p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0'; ++p) {
      left = left || *p == '-';
      directive.push_back(static_cast<char>(*p));
    }
    int width = -1;
    if (*p == '*') {
      width = va_arg(arguments, int);
      if (width < 0) left = true, width = -width;
      directive += std::to_string(width), ++p;
    } else {
      for (; *p >= '0' && *p <= '9'; ++p)
        width = (width < 0 ? 0 : width * 10) + (*p - '0'), directive.push_back(char(*p));
    }
    int precision = -1;
    if (*p == '.') {
      // A bare "." means precision 0, so "%.s" prints nothing, whereas -1 means that no precision
      // was given.
      directive.push_back('.'), ++p, precision = 0;
      if (*p == '*') {
        precision = va_arg(arguments, int);
        directive += std::to_string(precision < 0 ? 0 : precision), ++p;
      } else {
        for (; *p >= '0' && *p <= '9'; ++p) precision = precision * 10 + (*p - '0'), directive.push_back(char(*p));
      }
    }
    enum class Size { kDefault, kShort, kChar, kLong, kWide64 } size = Size::kDefault;
    bool narrowText = false;
    bool wideText = false;
    if (*p == 'h') {
      ++p, size = Size::kShort, narrowText = true;
      if (*p == 'h') ++p, size = Size::kChar;
    } else if (*p == 'l') {
      ++p, size = Size::kLong, wideText = true;
      if (*p == 'l') ++p, size = Size::kWide64;
    } else if (*p == 'z' || *p == 'j' || *p == 't') {
      ++p, size = Size::kWide64;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      p += 3, size = Size::kWide64;
    } else if (*p == 'w') {
      ++p, wideText = true;
    }
    const char conversion = static_cast<char>(*p);
    // The format ended inside a directive: "50%" gives "50". Leaving the loop here keeps its ++p
    // from stepping past the terminator.
    if (!*p) break;
    char number[512];
    switch (conversion) {
      case 's':
      case 'S': {
        // In a narrow format "%s" reads char unless "l" or "w" came before it; in a wide format it
        // reads char16_t unless "h" did.
        const bool wide = conversion == 'S' ? !narrowText : (sizeof(Char) == 1 ? wideText : !narrowText);
        const auto text = wide ? Widen<Char>(va_arg(arguments, const char16_t*), precision)
                               : Widen<Char>(va_arg(arguments, const char*), precision);
        AppendPadded<Char>(out, text, width, left);
        break;
      }
      case 'c':
      case 'C': {
        const Char c = static_cast<Char>(va_arg(arguments, int));
        AppendPadded<Char>(out, std::basic_string_view<Char>(&c, 1), width, left);
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const bool isSigned = conversion == 'd' || conversion == 'i';
        long long value = 0;
        if (size == Size::kWide64) {
          value = va_arg(arguments, long long);
        } else {
          const int raw = va_arg(arguments, int);
          // Going through unsigned prevents sign extension to 64 bits: 0xFFFFFFFF prints as
          // 4294967295 with "%u" and as ffffffff with "%x".
          value = isSigned ? static_cast<long long>(raw) : static_cast<long long>(static_cast<unsigned>(raw));
          if (size == Size::kShort) value = isSigned ? static_cast<short>(raw) : static_cast<unsigned short>(raw);
          if (size == Size::kChar) value = isSigned ? static_cast<signed char>(raw) : static_cast<unsigned char>(raw);
        }
        // The value is a long long by now, whatever size the format named, so "%08lX" reaches
        // snprintf as "%08llX".
        directive += "ll";
        directive.push_back(conversion);
        std::snprintf(number, sizeof number, directive.c_str(), value);
        for (const char* n = number; *n; ++n) out.push_back(static_cast<Char>(*n));
        break;
      }
      case 'p': {
        std::snprintf(number, sizeof number, "%p", va_arg(arguments, void*));
        for (const char* n = number; *n; ++n) out.push_back(static_cast<Char>(*n));
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G': {
        directive.push_back(conversion);
        std::snprintf(number, sizeof number, directive.c_str(), va_arg(arguments, double));
        for (const char* n = number; *n; ++n) out.push_back(static_cast<Char>(*n));
        break;
      }
      // Nothing is taken from the va_list here, so "%n" comes out as text and writes through no
      // pointer.
      default:
        // An unknown conversion is copied as it stands, so a fixed text of our own stays readable.
        out.push_back(Char('%'));
        out.push_back(*p);
        break;
    }
  }
  return out;
}

}  // namespace base
