#pragma once
// Wide text that the driver only shows or reads digits from, as narrow text: every character beyond ASCII becomes
// '?', so that nothing of it can pass for another character.

#include <string>
#include <string_view>

namespace base {

inline std::string AsciiOf(std::u16string_view text) {
  constexpr char16_t kFirstBeyondAscii = 0x80;
  std::string narrow;
  narrow.reserve(text.size());
  for (const char16_t c : text) narrow.push_back(c < kFirstBeyondAscii ? static_cast<char>(c) : '?');
  return narrow;
}

}  // namespace base
