#pragma once
// The one read of a registry value into a bounded buffer: open the key, query, close. Every reader with a default
// builds on it, so a value that does not fit, a missing key and a missing value all leave the caller's default.

#include <string>
#include <vector>

#include "utility/system_api_wrappers.h"

namespace OrvaneUtility {

struct RegistryValue {
  LSTATUS status = static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  DWORD type = REG_NONE;
  std::vector<BYTE> data;  // exactly the bytes the registry returned

  bool ok() const { return status == static_cast<LSTATUS>(ERROR_SUCCESS); }
  // The data as text up to its first zero character (never beyond the bytes returned).
  std::u16string Text() const;
};

// Reads at most capacity bytes; a larger value fails with ERROR_MORE_DATA.
RegistryValue QueryRegistryValue(IOvnRegistryUtilApiWrapper& api, HKEY root, const std::u16string& subKey,
                                 const std::u16string& valueName, REGSAM access, size_t capacity);
// Reads a value of any size (the size is asked first).
RegistryValue QueryWholeRegistryValue(IOvnRegistryUtilApiWrapper& api, HKEY root, const std::u16string& subKey,
                                      const std::u16string& valueName, REGSAM access);
// The same on an open key.
RegistryValue QueryOpenKeyValue(IOvnRegistryUtilApiWrapper& api, HKEY key, const std::u16string& valueName,
                                size_t capacity);

}  // namespace OrvaneUtility
