#include "utility/registry.h"

#include <cstring>

#include "utility/registry_value.h"
#include "utility/text_conversion.h"

bool Registry::ReadString(HKEY root, const std::u16string& subKey, const std::u16string& valueName, std::u16string& out,
                          const std::u16string& defaultValue) {
  if (&out != &defaultValue) out = defaultValue;
  OvnRegistryUtilApiWrapper api;
  const OrvaneUtility::RegistryValue value =
      OrvaneUtility::QueryWholeRegistryValue(api, root, subKey, valueName, KEY_READ);
  if (!value.ok()) return false;
  out = TrimWhitespace(value.Text());
  return true;
}

bool Registry::ReadDword(HKEY root, const std::u16string& subKey, const std::u16string& valueName, DWORD& out,
                         DWORD defaultValue) {
  out = defaultValue;
  OvnRegistryUtilApiWrapper api;
  const OrvaneUtility::RegistryValue value =
      OrvaneUtility::QueryRegistryValue(api, root, subKey, valueName, KEY_READ, sizeof(DWORD));
  if (!value.ok()) return false;
  DWORD number = 0;
  std::memcpy(&number, value.data.data(), std::min(value.data.size(), sizeof number));
  out = number;
  return true;
}

bool Registry::ReadBool(HKEY root, const std::u16string& subKey, const std::u16string& valueName, bool& out,
                        bool defaultValue) {
  out = defaultValue;
  DWORD number = 0;
  if (!ReadDword(root, subKey, valueName, number, defaultValue ? 1 : 0)) return false;
  out = number != 0;
  return true;
}

bool Registry::WriteString(HKEY root, const std::u16string& subKey, const std::u16string& valueName,
                           const std::u16string& text) {
  const auto key = win32::RegistryKey::Create(root, subKey, KEY_ALL_ACCESS);
  if (!key) return false;
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  return RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) ==
         ERROR_SUCCESS;
}
