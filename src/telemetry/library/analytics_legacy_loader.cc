#include "telemetry/library/analytics_legacy_loader.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "telemetry/library/analytics_install_folder.h"
#include "win32/loader.h"

namespace Telemetry {

namespace {

struct LegacyAnalytics {
  std::mutex mutex;
  HMODULE module = nullptr;
  OvnAnalyticsSetPropertyFn setProperty = nullptr;
  OvnAnalyticsSetCustomDimensionFn setCustomDimension = nullptr;
  OvnAnalyticsLogEventFn logEvent = nullptr;
  OvnAnalyticsLogEventWithPropertiesFn logEventWithProperties = nullptr;
  OvnAnalyticsLogEventSynchronousFn logEventSynchronous = nullptr;
  OvnAnalyticsLogEventWithZatFn logEventWithZat = nullptr;
  DecodeZATTokenFn decodeZatToken = nullptr;
  GetCustomerIdFromZATTokenFn getCustomerIdFromZatToken = nullptr;
  OvnAnalyticsGetCachedQelConnectivityFn getCachedQelConnectivity = nullptr;

  bool Succeeded() const {
    return module && setProperty && setCustomDimension && logEvent && logEventSynchronous && logEventWithProperties &&
           decodeZatToken && getCustomerIdFromZatToken;
  }
};

LegacyAnalytics& Legacy() {
  static LegacyAnalytics legacy;
  return legacy;
}

template <typename Function>
void Resolve(HMODULE module, const char* name, Function& into) {
  into = reinterpret_cast<Function>(GetProcAddress(module, name));
}

bool ResolveLocked(LegacyAnalytics& legacy) {
  if (legacy.module) {
    Resolve(legacy.module, "OvnAnalyticsSetCustomDimension", legacy.setCustomDimension);
    Resolve(legacy.module, "OvnAnalyticsLogEvent", legacy.logEvent);
    Resolve(legacy.module, "OvnAnalyticsLogEventWithProperties", legacy.logEventWithProperties);
    Resolve(legacy.module, "OvnAnalyticsLogEventSynchronous", legacy.logEventSynchronous);
    Resolve(legacy.module, "OvnAnalyticsSetProperty", legacy.setProperty);
    Resolve(legacy.module, "OvnAnalyticsLogEventWithZat", legacy.logEventWithZat);
    Resolve(legacy.module, "DecodeZATToken", legacy.decodeZatToken);
    Resolve(legacy.module, "GetCustomerIdFromZATToken", legacy.getCustomerIdFromZatToken);
    Resolve(legacy.module, "OvnAnalyticsGetCachedQelConnectivity", legacy.getCachedQelConnectivity);
  }
  return legacy.Succeeded();
}

}  // namespace

bool GetInstallFolderLegacy(char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  const std::string folder = ReadAnalyticsInstallFolder(size - 1);
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return !folder.empty();
}

bool LoadAnalyticsLibraryLegacy(const char* folder, bool useFolder) {
  std::vector<std::string> candidates;
  if (useFolder && folder && *folder) {
    candidates = AnalyticsFolderCandidates(folder);
  } else {
    char installFolder[kAnalyticsPathBytes];
    GetInstallFolderLegacy(installFolder, sizeof installFolder);
    candidates.push_back(std::string(installFolder) + kAnalyticsLibraryInPelorin);
  }
  LegacyAnalytics& legacy = Legacy();
  const std::lock_guard lock(legacy.mutex);
  if (!legacy.module) {
    for (const std::string& candidate : candidates) {
      if (!IsLoadableAnalyticsPath(candidate)) continue;
      if ((legacy.module = LoadLibraryA(candidate.c_str()))) break;
    }
  }
  if (!legacy.module) return false;
  return ResolveLocked(legacy);
}

bool ResolveLegacyEntryPoints() {
  LegacyAnalytics& legacy = Legacy();
  const std::lock_guard lock(legacy.mutex);
  return ResolveLocked(legacy);
}

int32_t LegacyLogEventWithProperties(const char* type, const char* name, const char* label, uint32_t value,
                                     const OvnAnalyticsPair* properties, uint32_t propertyCount, bool standard) {
  LegacyAnalytics& legacy = Legacy();
  const std::lock_guard lock(legacy.mutex);
  if (!legacy.logEventWithProperties) return 0;
  return legacy.logEventWithProperties(type, name, label, value, properties, propertyCount, standard);
}

}  // namespace Telemetry
