#pragma once
// The process-wide client of the configuration-service library "MivoClientServiceDll.dll", which the client
// installs and the driver never links against: found and loaded at run time, all 18 entry points resolved, one
// forwarder each. Creation and release are serialised by one mutex; forwarders take no lock. Release must not run
// while another thread may still call into the instance.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "win32/types.h"

class MivoClientServiceDllApi {
 public:
  // The entry points, in the order of the library's table.
  enum EntryPoint : size_t {
    kInit,
    kIsCommonMivoLibraryFlowEnabled,
    kIsOHAConfigManagerLdFeatureFlagEnabled,
    kIsAnalyticsEnabled,
    kGetFeatureFlagBool,
    kGetBoolSetting,
    kGetBoolSettingAttribute,
    kGetIntSetting,
    kGetIntSettingAttribute,
    kGetStringSetting,
    kGetStringSettingAttribute,
    kGetJsonSetting,
    kGetJsonSettingAttribute,
    kGetAnySettingByPath,
    kVerifyCertChainV2,
    kAddHybridConfiguration,
    kRemoveConfiguration,
    kCloseHandle,
    kEntryPointCount,
  };
  static constexpr std::array<const char*, kEntryPointCount> kEntryPointNames = {
      "MivoDll_Init",
      "MivoDll_IsCommonMivoLibraryFlowEnabled",
      "MivoDll_IsOHAConfigManagerLdFeatureFlagEnabled",
      "MivoDll_IsAnalyticsEnabled",
      "MivoDll_GetFeatureFlagBool",
      "MivoDll_GetBoolSetting",
      "MivoDll_GetBoolSettingAttribute",
      "MivoDll_GetIntSetting",
      "MivoDll_GetIntSettingAttribute",
      "MivoDll_GetStringSetting",
      "MivoDll_GetStringSettingAttribute",
      "MivoDll_GetJsonSetting",
      "MivoDll_GetJsonSettingAttribute",
      "MivoDll_GetAnySettingByPath",
      "MivoDll_VerifyCertChainV2",
      "MivoDll_AddHybridConfiguration",
      "MivoDll_RemoveConfiguration",
      "MivoDll_CloseHandle",
  };
  // What a forwarder answers when its entry point is missing.
  static constexpr int32_t kEntryPointAbsent = 2;
  static constexpr int32_t kCertificateCheckAbsent = -1;

  // The loaded instance, loading it on first use from folder (an absolute folder, or empty), then by name, then from
  // the path in the registry. Null when the library is missing or incomplete; a later call tries again.
  static MivoClientServiceDllApi* GetInstance(const std::string& folder);
  // Unloads the library and destroys the instance.
  static void Release();
  // The library at the path stored under subKey ("X64"), machine hive before user hive; not kept.
  static HMODULE LoadFromRegistryPath(const char* subKey);

  MivoClientServiceDllApi();
  virtual ~MivoClientServiceDllApi() = default;
  MivoClientServiceDllApi(const MivoClientServiceDllApi&) = delete;
  MivoClientServiceDllApi& operator=(const MivoClientServiceDllApi&) = delete;

  bool LoadDll();
  bool ResolveEntryPoints();

  int32_t Init();
  int32_t IsCommonMivoLibraryFlowEnabled(void* state);
  int32_t IsOHAConfigManagerLdFeatureFlagEnabled(int32_t* enabled);
  int32_t IsAnalyticsEnabled(int32_t kind, void* enabled);
  int32_t GetFeatureFlagBool(const void* name, int32_t defaultValue, void* value);
  int32_t GetBoolSetting(const void* section, const void* setting, void* value);
  int32_t GetBoolSettingAttribute(const char* section, const char* setting, const char* attribute, int32_t* value);
  int32_t GetIntSetting(const void* section, const void* setting, void* value);
  int32_t GetIntSettingAttribute(const void* section, const void* setting, const void* attribute, void* value);
  int32_t GetStringSetting(const void* section, const void* setting, void* value, int32_t capacity);
  int32_t GetStringSettingAttribute(const void* section, const void* setting, const void* attribute, void* value,
                                    int32_t capacity);
  int32_t GetJsonSetting(const void* section, const void* setting, void* value, void* size);
  int32_t GetJsonSettingAttribute(const void* section, const void* setting, const void* attribute, void* value,
                                  void* size);
  int32_t GetAnySettingByPath(const void* path, void* type, void* value, int32_t capacity);
  int32_t VerifyCertChainV2(const void* chain, void* result);
  int32_t AddHybridConfiguration(const void* name, const void* content, int32_t kind, int32_t flags, void* handle,
                                 int32_t options, void* result);
  int32_t RemoveConfiguration(void* handle);
  int32_t CloseHandle(void* handle);

 private:
  template <EntryPoint entry, typename... Arguments>
  int32_t Forward(int32_t absent, Arguments... arguments) const {
    using Function = int32_t (*)(Arguments...);
    const auto function = reinterpret_cast<Function>(entryPoints_[entry]);
    return function ? function(arguments...) : absent;
  }

  std::array<FARPROC, kEntryPointCount> entryPoints_{};
};
