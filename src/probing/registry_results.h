#pragma once
// The one mechanism behind both result stores of the probes: a result is a key under the current user holding
// 32-bit values, written in order (creating the key) and read in order (stopping at the first that is absent), and
// a run state is one such value on the key above the results.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ovn::gfx {

struct ResultValue {
  const char16_t* name;
  uint32_t value = 0;
};

enum class ResultRead {
  kComplete,      // every value was read
  kKeyMissing,    // the key does not exist
  kKeyFailed,     // the key exists but did not open
  kValueMissing,  // a value was absent; the ones before it were read
};

// The run state as the stores report it: no value, the value 1, or any other value (0 among them).
enum RunState : uint32_t { kRunStateAbsent = 0, kRunStateStarted = 1, kRunStateOther = 2 };

// Components joined with one backslash between them, none doubled.
std::u16string JoinKeyPath(std::u16string_view base, std::u16string_view component);
std::u16string Utf8ToWide(std::string_view text);

// Writes each value as a REG_DWORD under HKEY_CURRENT_USER\path, stopping at the first failure, which is traced
// with owner, the value's name and the status as an HRESULT.
bool WriteResultValues(const std::u16string& path, std::span<const ResultValue> values, const char* owner);
// A value stored with another type, or that cannot be read for another reason than its absence, counts as absent.
ResultRead ReadResultValues(const std::u16string& path, std::span<ResultValue> values, const char* owner);

RunState ReadRunStateValue(const std::u16string& path, const char16_t* name);
bool WriteRunStateValue(const std::u16string& path, const char16_t* name, uint32_t state);

}  // namespace ovn::gfx
