#pragma once
// A self-contained reader and writer of single registry values with defaults, for the installation checks.
// Stateless; may be shared between threads.

#include <string>

#include "win32/registry.h"

class IRegistry {
 public:
  virtual bool ReadString(HKEY root, const std::u16string& subKey, const std::u16string& valueName, std::u16string& out,
                          const std::u16string& defaultValue) = 0;
  virtual bool ReadDword(HKEY root, const std::u16string& subKey, const std::u16string& valueName, DWORD& out,
                         DWORD defaultValue) = 0;
  virtual bool ReadBool(HKEY root, const std::u16string& subKey, const std::u16string& valueName, bool& out,
                        bool defaultValue) = 0;
  virtual bool WriteString(HKEY root, const std::u16string& subKey, const std::u16string& valueName,
                           const std::u16string& text) = 0;
  virtual ~IRegistry() = default;
};

class Registry final : public IRegistry {
 public:
  // The value's text up to its first zero, without white space at either end; out keeps the default on failure.
  bool ReadString(HKEY root, const std::u16string& subKey, const std::u16string& valueName, std::u16string& out,
                  const std::u16string& defaultValue) override;
  bool ReadDword(HKEY root, const std::u16string& subKey, const std::u16string& valueName, DWORD& out,
                 DWORD defaultValue) override;
  bool ReadBool(HKEY root, const std::u16string& subKey, const std::u16string& valueName, bool& out,
                bool defaultValue) override;
  // Creates missing keys along the path.
  bool WriteString(HKEY root, const std::u16string& subKey, const std::u16string& valueName,
                   const std::u16string& text) override;
};
