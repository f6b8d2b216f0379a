#include "utility/text_conversion.h"

#include <cwctype>

#include "win32/code_pages.h"

std::u16string ConvertUtf8ToWide(const std::string& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::u16string wide(static_cast<size_t>(needed > 0 ? needed : 0), u'\0');
  if (needed > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
  return wide;
}

std::string ConvertWideToUtf8(const std::u16string& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
  if (needed > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), needed, nullptr, nullptr);
  return narrow;
}

std::u16string TrimWhitespace(const std::u16string& text) {
  const auto isSpace = [](char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void NarrowByLowByte(char* destination, int32_t capacity, const char16_t* source) {
  if (!destination || capacity <= 0) return;
  size_t written = 0;
  for (; source && source[written] && written + 1 < static_cast<size_t>(capacity); ++written)
    destination[written] = static_cast<char>(source[written] & 0xFF);
  destination[written] = '\0';
}

std::string NarrowByLowByte(const std::u16string& text) {
  std::string narrow(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
  return narrow;
}

std::u16string WidenByByte(const std::string& text) {
  std::u16string wide(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return wide;
}
