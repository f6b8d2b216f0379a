#pragma once
// The library's registry utility: reads with defaults, the machine hive before the user's, texts and numbers as
// booleans, and the hive of the logged-on user reached from a service by impersonating the user's shell token
// around each access. Machine and process-user reads go through the registry wrapper, so that tests may replace it.
// Not thread-safe: the cached token is a plain field.

#include <list>
#include <memory>
#include <string>

#include "utility/system_api_wrappers.h"
#include "win32/handles.h"

namespace OrvaneUtility {

class IRegUtil {
 public:
  virtual DWORD ReadString(HKEY root, const std::u16string& subKey, const std::u16string& valueName,
                           std::u16string& out, const std::u16string& defaultValue, REGSAM access, DWORD type) = 0;
  virtual DWORD ReadStringMachineThenUser(const std::u16string& subKey, const std::u16string& valueName,
                                          std::u16string& out, const std::u16string& defaultValue, REGSAM access) = 0;
  virtual DWORD ReadBoolMachineThenUser(const std::u16string& subKey, const std::u16string& valueName, bool& out,
                                        bool defaultValue) = 0;
  virtual DWORD ReadDword(HKEY root, const std::u16string& subKey, const std::u16string& valueName, DWORD& out,
                          DWORD defaultValue, REGSAM access) = 0;
  virtual DWORD ReadDwordAsBool(HKEY root, const std::u16string& subKey, const std::u16string& valueName, bool& out,
                                bool defaultValue, REGSAM access) = 0;
  virtual DWORD CreateKeyAndSetValue(HKEY root, const std::u16string& subKey, const std::u16string& valueName,
                                     const void* data, DWORD type, DWORD size) = 0;
  virtual DWORD CreateKeyAndSetValueEx(HKEY root, const std::u16string& subKey, const std::u16string& valueName,
                                       const void* data, DWORD type, DWORD size, DWORD& disposition, DWORD ignored,
                                       REGSAM extraAccess) = 0;
  virtual DWORD ReadStringByPackageView(std::u16string& out, const std::u16string& subKey,
                                        const std::u16string& valueName, bool machine) = 0;
  virtual std::u16string PackGuid(const std::u16string& guid) = 0;
  virtual DWORD ReadBool(HKEY root, const std::u16string& subKey, const std::u16string& valueName, bool& out,
                         bool defaultValue) = 0;
  virtual DWORD ReadUserBool(const std::u16string& subKey, const std::u16string& valueName, bool& out,
                             bool defaultValue, HANDLE token) = 0;
  virtual DWORD ReadUserValue(const std::u16string& subKey, DWORD* type, const std::u16string& valueName, void* data,
                              DWORD* size, HANDLE token) = 0;
  virtual DWORD SetUserValue(const std::u16string& subKey, const std::u16string& valueName, DWORD type,
                             const void* data, DWORD size, HANDLE token) = 0;
  virtual DWORD CreateUserKey(const std::u16string& subKey, DWORD& created, HANDLE token) = 0;
  virtual bool DeleteUserKey(const std::u16string& subKey, const std::u16string& childName, HANDLE token) = 0;
  virtual bool DeleteUserValue(const std::u16string& subKey, const std::u16string& valueName, HANDLE token) = 0;
  virtual std::list<std::u16string> EnumerateValueNames(std::list<std::u16string>& out, HKEY root,
                                                        const std::u16string& subKey, bool userHive, REGSAM access,
                                                        HANDLE token) = 0;
  virtual bool KeyExists(HKEY root, const std::u16string& subKey, REGSAM access) = 0;

 protected:
  ~IRegUtil() = default;
};

inline constexpr DWORD kRegUtilFailure = 0xFFFFFFFF;
inline constexpr DWORD kUserHiveUnavailable = 0x80004005;  // E_FAIL as a status

class RegUtil : public IRegUtil {
 public:
  RegUtil();
  // Throws "Unable to properly construct RegUtil object" for a null wrapper.
  explicit RegUtil(std::shared_ptr<IOvnRegistryUtilApiWrapper> wrapper);
  // Shares the other's wrapper; starts with no cached token.
  RegUtil(const RegUtil& other);
  RegUtil& operator=(const RegUtil&) = delete;
  virtual ~RegUtil() = default;

  DWORD ReadString(HKEY root, const std::u16string& subKey, const std::u16string& valueName, std::u16string& out,
                   const std::u16string& defaultValue, REGSAM access, DWORD type) override;
  DWORD ReadStringMachineThenUser(const std::u16string& subKey, const std::u16string& valueName, std::u16string& out,
                                  const std::u16string& defaultValue, REGSAM access) override;
  DWORD ReadBoolMachineThenUser(const std::u16string& subKey, const std::u16string& valueName, bool& out,
                                bool defaultValue) override;
  DWORD ReadDword(HKEY root, const std::u16string& subKey, const std::u16string& valueName, DWORD& out,
                  DWORD defaultValue, REGSAM access) override;
  DWORD ReadDwordAsBool(HKEY root, const std::u16string& subKey, const std::u16string& valueName, bool& out,
                        bool defaultValue, REGSAM access) override;
  DWORD CreateKeyAndSetValue(HKEY root, const std::u16string& subKey, const std::u16string& valueName, const void* data,
                             DWORD type, DWORD size) override;
  DWORD CreateKeyAndSetValueEx(HKEY root, const std::u16string& subKey, const std::u16string& valueName,
                               const void* data, DWORD type, DWORD size, DWORD& disposition, DWORD ignored,
                               REGSAM extraAccess) override;
  DWORD ReadStringByPackageView(std::u16string& out, const std::u16string& subKey, const std::u16string& valueName,
                                bool machine) override;
  std::u16string PackGuid(const std::u16string& guid) override;
  DWORD ReadBool(HKEY root, const std::u16string& subKey, const std::u16string& valueName, bool& out,
                 bool defaultValue) override;
  DWORD ReadUserBool(const std::u16string& subKey, const std::u16string& valueName, bool& out, bool defaultValue,
                     HANDLE token) override;
  DWORD ReadUserValue(const std::u16string& subKey, DWORD* type, const std::u16string& valueName, void* data,
                      DWORD* size, HANDLE token) override;
  DWORD SetUserValue(const std::u16string& subKey, const std::u16string& valueName, DWORD type, const void* data,
                     DWORD size, HANDLE token) override;
  DWORD CreateUserKey(const std::u16string& subKey, DWORD& created, HANDLE token) override;
  bool DeleteUserKey(const std::u16string& subKey, const std::u16string& childName, HANDLE token) override;
  bool DeleteUserValue(const std::u16string& subKey, const std::u16string& valueName, HANDLE token) override;
  std::list<std::u16string> EnumerateValueNames(std::list<std::u16string>& out, HKEY root, const std::u16string& subKey,
                                                bool userHive, REGSAM access, HANDLE token) override;
  bool KeyExists(HKEY root, const std::u16string& subKey, REGSAM access) override;

  // The interactive user's shell token, fetched on first use and kept (and closed) by this object.
  HANDLE GetCachedExplorerToken();
  bool DeleteUserKeyTree(const std::u16string& subKey, HANDLE token);
  bool DeleteKeyTree(HKEY root, const std::u16string& subKey);

  const std::shared_ptr<IOvnRegistryUtilApiWrapper>& Wrapper() const { return wrapper_; }

 private:
  std::shared_ptr<IOvnRegistryUtilApiWrapper> wrapper_;
  win32::UniqueHandle cachedToken_;
};

}  // namespace OrvaneUtility
