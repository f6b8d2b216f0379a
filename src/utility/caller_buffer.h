#pragma once
// Copies into a caller's fixed buffer: nothing for a null buffer or a capacity below 1, otherwise the text cut to
// capacity - 1 characters and terminated.

#include <cstdint>
#include <string_view>

namespace OrvaneUtility {

template <typename Char>
void CopyToCallerBuffer(std::basic_string_view<Char> text, Char* buffer, int64_t capacity) {
  if (!buffer || capacity < 1) return;
  const size_t length = std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1));
  text.copy(buffer, length);
  buffer[length] = Char(0);
}

inline void CopyToCallerBuffer(std::u16string_view text, char16_t* buffer, int64_t capacity) {
  CopyToCallerBuffer<char16_t>(text, buffer, capacity);
}
inline void CopyToCallerBuffer(std::string_view text, char* buffer, int64_t capacity) {
  CopyToCallerBuffer<char>(text, buffer, capacity);
}

}  // namespace OrvaneUtility
