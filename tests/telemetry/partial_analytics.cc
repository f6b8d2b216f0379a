// An analytics library that lacks one function, for the loader's tests: built once without ForceLogEvent and once
// without LogEventWithPropertiesV2. Every function it has answers 7.

#include "analytics/analytics_interface.h"

namespace {
constexpr int32_t kAnswer = 7;
}

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int32_t OvnAnalyticsSetProperty(const char*, uint32_t) {
  return kAnswer;
}
EXPORT int32_t OvnAnalyticsSetCustomDimension(const char*, const char*) {
  return kAnswer;
}
EXPORT int32_t OvnAnalyticsLogEvent(const char*, const char*, const char*, uint32_t) {
  return kAnswer;
}
EXPORT int32_t OvnAnalyticsLogEventSynchronous(const char*, const char*, const char*, uint32_t) {
  return kAnswer;
}
EXPORT int32_t OvnAnalyticsLogEventWithProperties(const char*, const char*, const char*, uint32_t,
                                                  const OvnAnalyticsPair*, uint32_t, bool) {
  return kAnswer;
}
#ifndef WITHOUT_V2
EXPORT int32_t OvnAnalyticsLogEventWithPropertiesV2(const OvnAnalyticsEventRecord*, const OvnAnalyticsConfiguration*,
                                                    const OvnAnalyticsPair*, int32_t, bool, int32_t) {
  return kAnswer;
}
#endif
#ifndef WITHOUT_FORCE
EXPORT int32_t OvnAnalyticsForceLogEvent(const OvnAnalyticsEventRecord*, const OvnAnalyticsConfiguration*,
                                         const OvnAnalyticsPair*, int32_t) {
  return kAnswer;
}
#endif
