#pragma once
// The C interface of the analytics library (AnalyticsInterface.dll): the records handed to it and the exported
// functions whose names begin with OvnAnalytics. Pointers are 8 bytes and the layouts are fixed.

#include <cstddef>
#include <cstdint>

// An object whose ownership the configuration hands to the analytics object, which destroys it in Unload.
struct OvnAnalyticsOwned {
  virtual ~OvnAnalyticsOwned() = default;
};

extern "C" {

// A property or custom dimension: two zero-terminated narrow texts.
struct OvnAnalyticsPair {
  const char* name;
  const char* value;
};
static_assert(sizeof(OvnAnalyticsPair) == 16);

inline constexpr uint32_t kOvnAnalyticsEnabled = 1;

struct OvnAnalyticsConfiguration {
  // All eight are required.
  const char* applicationId;
  const char* platform;
  const char* clientId;
  const char* key;
  const char* discoveryFile;
  const char* endpoint;
  const char* product;
  const char* version;
  const char* extra;
  uint32_t enabled;  // bit 0: kOvnAnalyticsEnabled
  uint64_t reserved;
  const OvnAnalyticsPair* customDimensions;
  int32_t customDimensionCount;  // 0 or less: none
  OvnAnalyticsOwned* owned;
};
static_assert(sizeof(OvnAnalyticsConfiguration) == 112);
static_assert(offsetof(OvnAnalyticsConfiguration, extra) == 64);
static_assert(offsetof(OvnAnalyticsConfiguration, enabled) == 72);
static_assert(offsetof(OvnAnalyticsConfiguration, reserved) == 80);
static_assert(offsetof(OvnAnalyticsConfiguration, customDimensions) == 88);
static_assert(offsetof(OvnAnalyticsConfiguration, customDimensionCount) == 96);
static_assert(offsetof(OvnAnalyticsConfiguration, owned) == 104);

inline constexpr size_t kOvnAnalyticsRequiredStrings = 8;

struct OvnAnalyticsEventRecord {
  const char* name;
  uint32_t standard;
  const OvnAnalyticsPair* properties;
  uint32_t propertyCount;
  OvnAnalyticsConfiguration configuration;
};
static_assert(sizeof(OvnAnalyticsEventRecord) == 144);
static_assert(offsetof(OvnAnalyticsEventRecord, standard) == 8);
static_assert(offsetof(OvnAnalyticsEventRecord, properties) == 16);
static_assert(offsetof(OvnAnalyticsEventRecord, propertyCount) == 24);
static_assert(offsetof(OvnAnalyticsEventRecord, configuration) == 32);

// The exported functions. A non-zero result is success.
using OvnAnalyticsSetPropertyFn = int32_t (*)(const char* property, uint32_t value);
using OvnAnalyticsSetCustomDimensionFn = int32_t (*)(const char* name, const char* value);
using OvnAnalyticsLogEventFn = int32_t (*)(const char* type, const char* name, const char* label, uint32_t value);
using OvnAnalyticsLogEventWithPropertiesFn = int32_t (*)(const char* type, const char* name, const char* label,
                                                         uint32_t value, const OvnAnalyticsPair* properties,
                                                         uint32_t propertyCount, bool standard);
using OvnAnalyticsLogEventWithPropertiesV2Fn = int32_t (*)(const OvnAnalyticsEventRecord* event,
                                                           const OvnAnalyticsConfiguration* configuration,
                                                           const OvnAnalyticsPair* customDimensions,
                                                           int32_t customDimensionCount, bool standard, int32_t value);
using OvnAnalyticsLogEventSynchronousFn = int32_t (*)(const char* type, const char* name, const char* label,
                                                      uint32_t value);
using OvnAnalyticsLogEventWithZatFn = int32_t (*)(const char* type, const char* name, const char* label, uint32_t value,
                                                  const char* token);
using OvnAnalyticsIsZatTokenExpiredFn = int32_t (*)(const char* token, const char* issuer, const char* audience);
using OvnAnalyticsGetCachedQelConnectivityFn = int32_t (*)();
using OvnAnalyticsForceLogEventFn = int32_t (*)(const OvnAnalyticsEventRecord* event,
                                                const OvnAnalyticsConfiguration* configuration,
                                                const OvnAnalyticsPair* customDimensions, int32_t customDimensionCount);
// Both write a zero-terminated text of at most `size` bytes, answering its length or 0 when there is none.
using DecodeZATTokenFn = int32_t (*)(const char* token, char* decoded, uint32_t size);
using GetCustomerIdFromZATTokenFn = int32_t (*)(const char* token, char* customerId, uint32_t size);

}  // extern "C"
