#pragma once
// The process-wide door to the analytics library. OvnAnalytics finds and loads the library once, resolves its
// functions, keeps one copy of the service configuration, and forwards calls. A forwarder whose function is not
// resolved returns 0 and calls nothing. One reader-writer lock guards the module, the function pointers and the
// configuration: forwarders share it, so Load, Configure and Unload never change them under a running call.

#include <array>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "analytics/analytics_interface.h"
#include "win32/types.h"

namespace Telemetry {

class IOvnAnalytics {
 public:
  virtual int32_t LogEvent(const char* type, const char* name, const char* label, uint32_t value) = 0;
  virtual int32_t LogEventWithProperties(const char* type, const char* name, const char* label, uint32_t value,
                                         const OvnAnalyticsPair* properties, uint32_t propertyCount, bool standard) = 0;
  virtual int32_t LogEventWithPropertiesV2(const OvnAnalyticsEventRecord* event, bool standard, int32_t value) = 0;
  virtual int32_t LogEventSynchronous(const char* type, const char* name, const char* label, uint32_t value) = 0;
  virtual bool Load(const std::string& path) = 0;
  virtual void Unload() = 0;
  virtual int32_t SetProperty(const char* property, uint32_t value) = 0;
  virtual int32_t SetCustomDimension(const char* name, const char* value) = 0;
  virtual int32_t LogEventWithZat(const char* type, const char* name, const char* label, uint32_t value,
                                  const char* token) = 0;
  virtual int32_t IsZatTokenExpired(const char* token, const char* issuer, const char* audience) = 0;
  virtual int32_t GetCachedQelConnectivity() = 0;
  virtual int32_t ForceLogEvent(const OvnAnalyticsEventRecord* event) = 0;

 protected:
  ~IOvnAnalytics() = default;
};

// A heap copy of a text; null for a null or empty text.
std::unique_ptr<char[]> OvnAnalyticsDupString(const char* text);

// {"name":"value",...} of a list of names and values; empty for an empty list. A list of odd length is refused
// with std::invalid_argument. Texts are escaped as JSON requires.
std::string KeyValueListToJson(const std::vector<std::string>& list);

class OvnAnalytics final : public IOvnAnalytics {
 public:
  // The process-wide object, configured by the first call whose block is complete. Never null.
  static OvnAnalytics* GetInstance(const OvnAnalyticsConfiguration& block);
  static OvnAnalytics* GetInstanceIfEnabled(const OvnAnalyticsConfiguration& block);
  // A second object that is never configured.
  static OvnAnalytics* GetDefaultInstance();

  bool Configure(const OvnAnalyticsConfiguration& block);
  bool IsConfigured() const;
  static std::string GetInstallFolder();
  bool ResolveEntryPoints();
  static bool IsConfigurationComplete(const OvnAnalyticsConfiguration& block);

  int32_t LogEvent(const char* type, const char* name, const char* label, uint32_t value) override;
  int32_t LogEventWithProperties(const char* type, const char* name, const char* label, uint32_t value,
                                 const OvnAnalyticsPair* properties, uint32_t propertyCount, bool standard) override;
  int32_t LogEventWithPropertiesV2(const OvnAnalyticsEventRecord* event, bool standard, int32_t value) override;
  int32_t LogEventSynchronous(const char* type, const char* name, const char* label, uint32_t value) override;
  // An empty path: the install folder's Pelorin\AnalyticsInterface.dll. A path with ".dll": exactly that file.
  // Another path: a folder, tried as AnalyticsFolderCandidates lists. True when the required functions resolved.
  bool Load(const std::string& path) override;
  void Unload() override;
  int32_t SetProperty(const char* property, uint32_t value) override;
  int32_t SetCustomDimension(const char* name, const char* value) override;
  int32_t LogEventWithZat(const char* type, const char* name, const char* label, uint32_t value,
                          const char* token) override;
  int32_t IsZatTokenExpired(const char* token, const char* issuer, const char* audience) override;
  int32_t GetCachedQelConnectivity() override;
  int32_t ForceLogEvent(const OvnAnalyticsEventRecord* event) override;

  OvnAnalytics() = default;
  OvnAnalytics(const OvnAnalytics&) = delete;
  OvnAnalytics& operator=(const OvnAnalytics&) = delete;
  // Releases neither the library nor the configuration's owned object: both stay until the process ends.
  ~OvnAnalytics();

 private:
  struct EntryPoints {
    OvnAnalyticsSetPropertyFn setProperty = nullptr;
    OvnAnalyticsSetCustomDimensionFn setCustomDimension = nullptr;
    OvnAnalyticsLogEventFn logEvent = nullptr;
    OvnAnalyticsLogEventWithPropertiesFn logEventWithProperties = nullptr;
    OvnAnalyticsLogEventWithPropertiesV2Fn logEventWithPropertiesV2 = nullptr;
    OvnAnalyticsLogEventSynchronousFn logEventSynchronous = nullptr;
    OvnAnalyticsLogEventWithZatFn logEventWithZat = nullptr;
    OvnAnalyticsIsZatTokenExpiredFn isZatTokenExpired = nullptr;
    OvnAnalyticsGetCachedQelConnectivityFn getCachedQelConnectivity = nullptr;
    OvnAnalyticsForceLogEventFn forceLogEvent = nullptr;
  };
  using Copy = std::unique_ptr<char[]>;

  bool ConfigureLocked(const OvnAnalyticsConfiguration& block);
  bool CopyCustomDimensions(const OvnAnalyticsConfiguration& block);
  void FreeConfiguration();
  void FreeCustomDimensions();
  bool ResolveLocked();
  bool RequiredResolved() const;
  bool LoadFirst(const std::vector<std::string>& candidates);

  mutable std::shared_mutex mutex_;
  HMODULE module_ = nullptr;
  EntryPoints entry_;
  std::array<Copy, kOvnAnalyticsRequiredStrings + 1> strings_;
  std::unique_ptr<OvnAnalyticsOwned> owned_;
  OvnAnalyticsConfiguration block_{};
  std::vector<std::pair<Copy, Copy>> dimensionCopies_;
  std::vector<OvnAnalyticsPair> dimensions_;
  int32_t dimensionCount_ = 0;
  bool configured_ = false;
};

}  // namespace Telemetry
