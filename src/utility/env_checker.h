#pragma once
// Questions about the process and the machine that the library asks before it acts for a user: LocalSystem and
// elevation, administrators, the interactive user's shell token, architecture and WOW64, the installed .NET and VC
// runtime versions, and user hives. Tokens it hands out belong to the caller (CloseHandle).

#include <memory>
#include <string>

#include "utility/reg_util.h"
#include "utility/system_api_wrappers.h"

namespace OrvaneUtility {

class IEnvChecker {
 public:
  virtual ~IEnvChecker() = default;
  virtual void SetApiWrapper(std::shared_ptr<IOvnSecurityTokenApiWrapper> wrapper) = 0;
  virtual bool IsLocalSystemSid(PSID sid) = 0;
  virtual bool IsTokenLocalSystem(HANDLE token) = 0;
  virtual bool IsProcessLocalSystem() = 0;
  virtual bool IsVistaOrLater() = 0;
  virtual bool IsTokenElevated(HANDLE token) = 0;
  virtual bool IsProcessElevated() = 0;
  virtual HANDLE GetExplorerToken() = 0;
  virtual BOOL IsUserAdmin() = 0;
  virtual int32_t CompareVersions(const char16_t* a, const char16_t* b) = 0;
  virtual void GetVcRuntimeVersions(int ignored, char16_t* x86Out, char16_t* x64Out, char16_t* arm64Out) = 0;
  virtual bool Is64BitOs(IOvnSecurityTokenApiWrapper* wrapper) = 0;
  virtual bool IsArm64Os(IOvnSecurityTokenApiWrapper* wrapper) = 0;
  virtual BOOL IsWow64(DWORD* error) = 0;
  virtual DWORD LoadHive(const char16_t* keyName, const char16_t* file) = 0;
  virtual DWORD UnloadHive(const char16_t* keyName) = 0;
  virtual void DisableWow64FsRedirection() = 0;
  virtual void RevertWow64FsRedirection() = 0;
  virtual HANDLE GetExplorerTokenForSession(DWORD sessionId) = 0;
  virtual std::u16string GetDotNetVersion() = 0;
  virtual std::u16string ReadVersionValue() = 0;
};

// Each of the three buffers of GetVcRuntimeVersions holds at least this many characters, terminator included.
inline constexpr size_t kVcRuntimeVersionLength = 260;

class EnvChecker : public IEnvChecker {
 public:
  EnvChecker();
  // Throws "unable to initialise the envchecker object" when either is null. Shares the wrapper and the RegUtil's
  // registry wrapper.
  EnvChecker(std::shared_ptr<IOvnSecurityTokenApiWrapper> wrapper, const RegUtil* regUtil);
  EnvChecker(const EnvChecker&) = delete;
  EnvChecker& operator=(const EnvChecker&) = delete;

  void SetApiWrapper(std::shared_ptr<IOvnSecurityTokenApiWrapper> wrapper) override;
  bool IsLocalSystemSid(PSID sid) override;
  bool IsTokenLocalSystem(HANDLE token) override;
  bool IsProcessLocalSystem() override;
  bool IsVistaOrLater() override;
  bool IsTokenElevated(HANDLE token) override;
  bool IsProcessElevated() override;
  HANDLE GetExplorerToken() override;
  BOOL IsUserAdmin() override;
  int32_t CompareVersions(const char16_t* a, const char16_t* b) override;
  void GetVcRuntimeVersions(int ignored, char16_t* x86Out, char16_t* x64Out, char16_t* arm64Out) override;
  bool Is64BitOs(IOvnSecurityTokenApiWrapper* wrapper) override;
  bool IsArm64Os(IOvnSecurityTokenApiWrapper* wrapper) override;
  BOOL IsWow64(DWORD* error) override;
  DWORD LoadHive(const char16_t* keyName, const char16_t* file) override;
  DWORD UnloadHive(const char16_t* keyName) override;
  void DisableWow64FsRedirection() override;
  void RevertWow64FsRedirection() override;
  HANDLE GetExplorerTokenForSession(DWORD sessionId) override;
  std::u16string GetDotNetVersion() override;
  std::u16string ReadVersionValue() override;

  const std::shared_ptr<IOvnSecurityTokenApiWrapper>& Wrapper() const { return wrapper_; }

 private:
  WORD NativeArchitecture(IOvnSecurityTokenApiWrapper& wrapper);

  std::shared_ptr<IOvnSecurityTokenApiWrapper> wrapper_;
  RegUtil regUtil_;
};

}  // namespace OrvaneUtility
