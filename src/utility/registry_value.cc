#include "utility/registry_value.h"

#include <cstring>

#include "utility/wrapped_handles.h"

namespace OrvaneUtility {

namespace {}  // namespace

std::u16string RegistryValue::Text() const {
  const size_t units = data.size() / sizeof(char16_t);
  std::u16string text(units, u'\0');
  std::memcpy(text.data(), data.data(), units * sizeof(char16_t));
  return text.substr(0, text.find(u'\0'));
}

RegistryValue QueryOpenKeyValue(IOvnRegistryUtilApiWrapper& api, HKEY key, const std::u16string& valueName,
                                size_t capacity) {
  RegistryValue value;
  value.data.assign(capacity, 0);
  DWORD size = static_cast<DWORD>(capacity);
  value.status = api.RegQueryValueExW(key, valueName.c_str(), nullptr, &value.type, value.data.data(), &size);
  value.data.resize(value.ok() ? size : 0);
  return value;
}

RegistryValue QueryRegistryValue(IOvnRegistryUtilApiWrapper& api, HKEY root, const std::u16string& subKey,
                                 const std::u16string& valueName, REGSAM access, size_t capacity) {
  const WrappedKey key(api, root, subKey, access);
  if (!key.get()) {
    RegistryValue missing;
    missing.status = key.status();
    return missing;
  }
  return QueryOpenKeyValue(api, key.get(), valueName, capacity);
}

RegistryValue QueryWholeRegistryValue(IOvnRegistryUtilApiWrapper& api, HKEY root, const std::u16string& subKey,
                                      const std::u16string& valueName, REGSAM access) {
  const WrappedKey key(api, root, subKey, access);
  RegistryValue value;
  value.status = key.status();
  if (!key.get()) return value;
  DWORD size = 0;
  value.status = api.RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &value.type, nullptr, &size);
  if (!value.ok()) return value;
  return QueryOpenKeyValue(api, key.get(), valueName, size);
}

}  // namespace OrvaneUtility
