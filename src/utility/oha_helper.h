#pragma once
// The object through which the current client product asks about its own installation and session: the package's
// registry view, install folders and versions, the published-application state, store sites, leases, desktop-lock
// policy, running client programs and device identity. Plain and short-lived: a user makes one for a few calls;
// it caches nothing and must not be shared between threads (its two flags are plain fields).

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "utility/env_checker.h"
#include "utility/file_util.h"
#include "utility/reg_util.h"
#include "utility/registry.h"
#include "utility/store_site_info.h"

struct FennoryVersionLimits {
  std::u16string ofbVersion;
  std::u16string minSupportedOhaVersion;
  std::u16string maxSupportedOhaVersion;
};

// Bits of OHAHelper::GetInstalledProducts.
inline constexpr uint32_t kFennoryInstalled = 1;
inline constexpr uint32_t kClientInstalled = 2;

struct DomainJoinState {
  std::u16string name;
  std::u16string type = u"none";
  bool aadJoined = false;
};

// A hybrid store: discovery URL first, gateway URL second.
using HybridStore = std::pair<std::u16string, std::u16string>;

class OHAHelper {
 public:
  OHAHelper();
  // Throws "unable to create OHAHelper object" when any part is missing. Shares regUtil and registry, and the
  // wrappers of envChecker and fileUtil.
  OHAHelper(std::shared_ptr<OrvaneUtility::RegUtil> regUtil, const OrvaneUtility::EnvChecker* envChecker,
            const OrvaneUtility::FileUtil* fileUtil, std::shared_ptr<IRegistry> registry);

  // Installation and session.
  bool IsPublishedAppSession(DWORD* sessionId);
  bool HasInitialProgram();
  bool ShouldNotRunInPublishedAppSession();
  static bool IsSessionUserAdmin();
  void AdjustRegistryViewForPackage(DWORD* accessMask);
  void SetFennoryMode();
  int64_t FileTimeToUnixSeconds(const uint64_t* fileTime);
  void GetClientVersion(char16_t* buffer, int32_t capacity);
  std::u16string GetFennoryInstallPath();
  std::u16string GetInstallFolder();
  std::u16string GetCrashHandlerPath();
  std::string GetPlatformName();
  void GetHalberdStateText(char* buffer, int32_t capacity);
  std::u16string GetWindowsVersionText();
  const char16_t* GetUninstallKeyPath() const;

  // Build information.
  std::string ReadBuildInformation();
  bool IsDevelopmentBuild();
  std::string GetModuleBaseName();

  // Store sites.
  std::vector<StoreSiteInfo> GetStoreSites();
  std::vector<StoreSiteInfo> GetStoreSitesForUser(HANDLE token);
  StoreSiteInfo GetCurrentStoreSite();

  // The installed client in the registry.
  std::u16string ReadInstallString(std::u16string& out, const std::u16string& subKey, const std::u16string& valueName);
  FennoryVersionLimits GetFennoryVersionLimits();
  std::string GetPackageType();
  uint32_t GetInstalledProducts();
  std::string GetProcessorArchitecture();
  static int GetProgramFilesOrvaneFolder(char16_t* buffer);
  LSTATUS RegGetValueAnyView(HKEY root, const char16_t* subKey, const char16_t* valueName, DWORD flags, DWORD* type,
                             void* data, DWORD* size);
  std::u16string GetCrashReporterPath();
  bool IsAdminInstall();

  // Install type, uninstall entry and package version.
  std::u16string GetStorePackageVersion();
  std::u16string GetUninstallDisplayVersion();
  bool GetUninstallFolderName(bool perUser, char16_t* buffer, int32_t capacity);
  bool HasApplicationType();
  bool IsStoreInstallType();
  void RecordSessionLaunchAttempt();

  // Store and hybrid configuration.
  StoreSiteInfo GetConfiguredStore();
  StoreSiteInfo GetConfiguredStoreForUser(HANDLE token);
  std::list<std::u16string> GetStoreLogonPoints(const std::u16string& storeId, bool impersonate, bool defaultOnly);
  std::u16string GetStoreProperty(const std::u16string& storeId, const std::u16string& name);
  std::list<std::string> GetHybridConfigurationKeys();
  std::list<std::string> GetHybridFlowStoreConfigUrls();
  void AddHybridFlowStoreConfigUrl(std::string url);
  std::list<HybridStore> GetHybridStores();

  // Connection leases.
  std::string GetConnectionLeaseStatus(std::u16string first, std::u16string second);
  void ResetLeaseSyncCounters();

  // Desktop-lock policy and administrators.
  static bool IsHalberdAllowedOnMachine();
  bool IsHalberdEnabled();
  static DWORD GetEnableHalberdForUser();
  static DWORD GetEnableHalberdForAllStandardUsers();
  static bool IsUserAdministrator();
  static bool IsAdministratorsMember();

  // Running client programs.
  bool IsInstalledProcessRunning(const char16_t* relativePath, int32_t length);
  bool IsEngineOrBrowserRunning();
  bool IsEngineRunning();
  bool IsAnyClientProcessRunning();

  // Device identity.
  DomainJoinState GetDomainJoinState();
  static HANDLE GetSessionExplorerToken();
  static std::vector<std::u16string> GetDeviceManagementMetadataNames();
  static bool IsGuid(const std::string& text);
  static bool IsGuidW(const char16_t* text);

  bool FoundIn32BitView() const { return foundIn32BitView; }
  bool IsFennory() const { return isFennory; }

 private:
  DWORD PackageView();
  std::u16string ReadSessionConnectionValue(DWORD sessionId, const std::u16string& valueName, bool& read);

  std::shared_ptr<OrvaneUtility::RegUtil> regUtil;
  OrvaneUtility::EnvChecker envChecker;
  OrvaneUtility::FileUtil fileUtil;
  std::shared_ptr<IRegistry> registry;
  bool isFennory = false;
  bool foundIn32BitView = false;
};
