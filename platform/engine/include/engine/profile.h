#pragma once
// The engine's profile: settings by section and key (both without regard to case), each a text that reads as an
// integer or a boolean. Missing keys and texts that do not read give the caller's default.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Profile {
 public:
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // "SECTION:KEY=VALUE", as the host's --set takes it. False when the text has no section, key or '='.
  bool SetFromText(std::string_view assignment);

  // The parts of "SECTION:KEY=VALUE" (the value may be empty); nothing when the text has no section, key or '='.
  struct Assignment {
    std::string_view section;
    std::string_view key;
    std::string_view value;
  };
  static std::optional<Assignment> SplitAssignment(std::string_view text);

  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  int32_t Integer(std::string_view section, std::string_view key, int32_t defaultValue) const;
  bool Boolean(std::string_view section, std::string_view key, bool defaultValue) const;

  // How a text reads: an integer is decimal or 0x-hexadecimal, with an optional '-'; a boolean is true, on, yes,
  // false, off, no (in any case) or an integer, 0 being false. Spaces around the text do not count.
  static std::optional<int64_t> ReadInteger(std::string_view text);
  static std::optional<bool> ReadBoolean(std::string_view text);

 private:
  static std::string KeyOf(std::string_view section, std::string_view key);
  std::map<std::string, std::string> values_;
};

}  // namespace engine
