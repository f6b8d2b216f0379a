#include "probing/registry_results.h"

#include <optional>

#include "trace/trace.h"
#include "win32/registry.h"

namespace ovn::gfx {
namespace {

std::string Narrow(const char16_t* text) {
  std::string narrow;
  for (; text && *text; ++text) narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return narrow;
}

bool IsAbsence(LSTATUS status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

// The value as a 32-bit REG_DWORD; any other outcome is absence, traced unless the value simply is not there.
bool ReadDword(HKEY key, const char16_t* name, uint32_t& value, const char* owner) {
  LSTATUS status = ERROR_SUCCESS;
  if (const std::optional<DWORD> data = win32::ReadRegistryDword(key, nullptr, name, &status)) {
    value = *data;
    return true;
  }
  if (!IsAbsence(status))
    DVQ_TRACE(DVQ_ERROR, "%s: value %s unreadable, 0x%08x", owner, Narrow(name).c_str(),
              static_cast<unsigned>(HRESULT_FROM_WIN32(status)));
  return false;
}

}  // namespace

std::u16string JoinKeyPath(std::u16string_view base, std::u16string_view component) {
  while (!base.empty() && base.back() == u'\\') base.remove_suffix(1);
  while (!component.empty() && component.front() == u'\\') component.remove_prefix(1);
  std::u16string path(base);
  if (!path.empty() && !component.empty()) path.push_back(u'\\');
  path.append(component);
  return path;
}

std::u16string Utf8ToWide(std::string_view text) {
  std::u16string wide;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      wide.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    if (code >= 0x10000) {
      code -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 | code >> 10));
      wide.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return wide;
}

bool WriteResultValues(const std::u16string& path, std::span<const ResultValue> values, const char* owner) {
  for (const ResultValue& value : values) {
    const DWORD data = value.value;
    const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), value.name, REG_DWORD, &data, sizeof data);
    if (status != ERROR_SUCCESS) {
      const std::string name = Narrow(value.name);
      DVQ_TRACE(DVQ_ERROR, "%s: writing %s failed, 0x%08x", owner, name.empty() ? "<NULL>" : name.c_str(),
                static_cast<unsigned>(HRESULT_FROM_WIN32(status)));
      return false;
    }
  }
  return true;
}

ResultRead ReadResultValues(const std::u16string& path, std::span<ResultValue> values, const char* owner) {
  const win32::RegistryKey key = win32::RegistryKey::Open(HKEY_CURRENT_USER, path, KEY_READ);
  if (!key) {
    if (IsAbsence(key.status())) return ResultRead::kKeyMissing;
    DVQ_TRACE(DVQ_ERROR, "%s: the key did not open, 0x%08x", owner,
              static_cast<unsigned>(HRESULT_FROM_WIN32(key.status())));
    return ResultRead::kKeyFailed;
  }
  for (ResultValue& value : values)
    if (!ReadDword(key.get(), value.name, value.value, owner)) return ResultRead::kValueMissing;
  return ResultRead::kComplete;
}

RunState ReadRunStateValue(const std::u16string& path, const char16_t* name) {
  const win32::RegistryKey key = win32::RegistryKey::Open(HKEY_CURRENT_USER, path, KEY_READ);
  if (!key) return kRunStateAbsent;
  uint32_t state = 0;
  if (!ReadDword(key.get(), name, state, "ReadRunState")) return kRunStateAbsent;
  return state == 1 ? kRunStateStarted : kRunStateOther;
}

bool WriteRunStateValue(const std::u16string& path, const char16_t* name, uint32_t state) {
  const ResultValue value{name, state};
  return WriteResultValues(path, {&value, 1}, "WriteRunState");
}

}  // namespace ovn::gfx
