#include "engine/profile.h"

#include <cctype>
#include <charconv>

namespace engine {

namespace {
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<int64_t> Profile::ReadInteger(std::string_view text) {
  text = Trim(text);
  int base = 10;
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

std::optional<bool> Profile::ReadBoolean(std::string_view text) {
  const std::string lower = Lower(Trim(text));
  if (lower == "true" || lower == "on" || lower == "yes") return true;
  if (lower == "false" || lower == "off" || lower == "no") return false;
  const auto number = ReadInteger(lower);
  if (!number) return std::nullopt;
  return *number != 0;
}

std::string Profile::KeyOf(std::string_view section, std::string_view key) {
  return Lower(section) + '\n' + Lower(key);
}

void Profile::Set(std::string_view section, std::string_view key, std::string_view value) {
  values_[KeyOf(section, key)] = std::string(value);
}

std::optional<Profile::Assignment> Profile::SplitAssignment(std::string_view text) {
  const size_t colon = text.find(':');
  const size_t equals = text.find('=', colon == std::string_view::npos ? 0 : colon);
  if (colon == std::string_view::npos || equals == std::string_view::npos || colon == 0 || equals == colon + 1)
    return std::nullopt;
  return Assignment{text.substr(0, colon), text.substr(colon + 1, equals - colon - 1), text.substr(equals + 1)};
}

bool Profile::SetFromText(std::string_view assignment) {
  const std::optional<Assignment> parts = SplitAssignment(assignment);
  if (!parts) return false;
  Set(parts->section, parts->key, parts->value);
  return true;
}

std::optional<std::string> Profile::Find(std::string_view section, std::string_view key) const {
  const auto found = values_.find(KeyOf(section, key));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

int32_t Profile::Integer(std::string_view section, std::string_view key, int32_t defaultValue) const {
  const auto text = Find(section, key);
  if (!text) return defaultValue;
  const auto number = ReadInteger(*text);
  return number ? static_cast<int32_t>(*number) : defaultValue;
}

bool Profile::Boolean(std::string_view section, std::string_view key, bool defaultValue) const {
  const auto text = Find(section, key);
  if (!text) return defaultValue;
  return ReadBoolean(*text).value_or(defaultValue);
}

}  // namespace engine
