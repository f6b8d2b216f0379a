#include "telemetry/library/narrow_text.h"

#include <climits>

#include "win32/code_pages.h"

namespace Telemetry {

namespace {

std::string Narrow(UINT codePage, std::u16string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), length, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

}  // namespace

std::string AnsiText(std::u16string_view text) {
  return Narrow(CP_ACP, text);
}

std::string Utf8Text(std::u16string_view text) {
  return Narrow(CP_UTF8, text);
}

}  // namespace Telemetry
