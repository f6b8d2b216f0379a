#pragma once
// The device-information object: the client identifier, and facts about the hardware, the operating system and the
// user for the library's users. Short-lived: the driver makes one per session start, asks for the identifier and
// drops it. Members that fill a caller's buffer write nothing for a null buffer or a size below 1, and cut their
// text to the buffer, always terminated.

#include <memory>
#include <string>

#include "utility/client_info_handler.h"
#include "utility/device_configuration.h"
#include "utility/reg_util.h"

namespace OrvaneUtility {

class DeviceUtilityFunctions {
 public:
  DeviceUtilityFunctions();
  // Throws "cannot form DeviceUtilityFunctions object" when the registry utility or the configuration is null.
  // Shares the registry utility's wrapper and takes the configuration as its own.
  DeviceUtilityFunctions(const RegUtil* regUtil, std::shared_ptr<IFileUtil> fileUtil,
                         std::unique_ptr<IOvnDeviceConfiguration> configuration);

  void GetClientId(char16_t* buffer, int32_t size);

  void GetSystemProductName(char16_t* buffer, int32_t size);
  void GetSystemManufacturer(char16_t* buffer, int32_t size);
  void GetComputerHardwareId(char16_t* buffer, int32_t size);
  void GetOsVersionText(char16_t* buffer, int32_t size);
  void GetOsName(char16_t* buffer, int32_t size);
  void GetUserCountryCode(char16_t* buffer, int32_t size);
  void GetUserInterfaceLanguage(char16_t* buffer, int32_t size);
  bool GetWorkstationVersion(DWORD& major, DWORD& minor);
  void GetCurrentVersion(std::u16string& out);
  void GetProductName(std::u16string& out);
  void GetReleaseId(std::u16string& out);
  void GetUpdateBuildRevision(std::u16string& out);
  std::u16string ReadStoredClientId();
  bool CreateNewClientIdIfNeeded(bool programFiles);
  bool TokenizeJsonText(const std::string& text);

 private:
  std::u16string ReadSystemInformation(const std::u16string& valueName);
  std::u16string ReadCurrentVersionValue(const std::u16string& valueName);
  std::string OsName();

  RegUtil regUtil_;
  std::unique_ptr<IOvnDeviceConfiguration> configuration_;
  ClientInfoHandler clientInfo_;
};

}  // namespace OrvaneUtility
