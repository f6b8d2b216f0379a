// The analytics library as this machine has it: nothing leaves the machine. Every event is appended as one JSON line
// to analytics.jsonl in the machine's folder, with the service configuration but never its key.

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "analytics/analytics_interface.h"
#include "event_log_file.h"

namespace {

using nlohmann::json;

constexpr int32_t kSucceeded = 1;
constexpr int32_t kFailed = 0;

// A null pointer becomes an empty text, since a std::string must not be built from null; in the
// log the two look the same.
std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

// A null array or a count of 0 or less gives an empty object. The 64-bit count holds both the
// signed dimension counts and the unsigned property counts unchanged: -1 stays -1 and the loop
// doesn't run, while 4294967295 doesn't turn negative. When a name occurs twice, the later value
// wins.
json Pairs(const OvnAnalyticsPair* pairs, int64_t count) {
  json object = json::object();
  for (int64_t i = 0; pairs && i < count; ++i) object[Text(pairs[i].name)] = Text(pairs[i].value);
  return object;
}

// The configuration as the service would see it, without the key.
json Configuration(const OvnAnalyticsConfiguration* configuration) {
  // This becomes a JSON null, so a line tells an absent configuration from one whose texts are all
  // empty.
  if (!configuration) return nullptr;
  return json{{"applicationId", Text(configuration->applicationId)},
              {"platform", Text(configuration->platform)},
              {"clientId", Text(configuration->clientId)},
              {"discoveryFile", Text(configuration->discoveryFile)},
              {"endpoint", Text(configuration->endpoint)},
              {"product", Text(configuration->product)},
              {"version", Text(configuration->version)}};
}

// What SetProperty and SetCustomDimension gave; every later line carries it.
struct SessionValues {
  // Guards both maps; the setters hold it while they write and Append while it copies them into a
  // line.
  std::mutex mutex;
  std::map<std::string, uint32_t> properties;
  std::map<std::string, std::string> dimensions;
};

// The values are built on the first call, which the language makes thread-safe, and are shared by
// the whole process.
SessionValues& Values() {
  static SessionValues values;
  return values;
}

// Every logging export ends here. The line is taken by value because the session values are added
// to it; an empty map adds no key at all.
int32_t Append(json line) {
  SessionValues& values = Values();
  {
    // The lock covers only the copying and is released before the file is written, so a slow disk
    // doesn't hold up the setters. Two threads may therefore write their lines in another order
    // than they read the values.
    const std::lock_guard lock(values.mutex);
    if (!values.properties.empty()) line["sessionProperties"] = values.properties;
    if (!values.dimensions.empty()) line["sessionDimensions"] = values.dimensions;
  }
  return analytics::AppendEventLine(line) ? kSucceeded : kFailed;
}

json SimpleEvent(const char* function, const char* type, const char* name, const char* label, uint32_t value) {
  return json{
      {"function", function}, {"type", Text(type)}, {"name", Text(name)}, {"label", Text(label)}, {"value", value}};
}

// The event must not be null, which the callers check first. The record's own configuration is
// embedded and so always gives an object, while the separately passed one may be null and is then
// logged as null. The dimensions come from the arguments, not from either configuration.
json RecordEvent(const char* function, const OvnAnalyticsEventRecord* event,
                 const OvnAnalyticsConfiguration* configuration, const OvnAnalyticsPair* dimensions,
                 int32_t dimensionCount) {
  return json{{"function", function},
              {"name", Text(event->name)},
              {"standard", event->standard},
              {"properties", Pairs(event->properties, event->propertyCount)},
              {"customDimensions", Pairs(dimensions, dimensionCount)},
              {"configuration", Configuration(&event->configuration)},
              {"serviceConfiguration", Configuration(configuration)}};
}

}  // namespace

extern "C" {

// Writes nothing to the file itself: the value shows up in events logged afterwards. Setting a
// property again replaces its value.
__attribute__((visibility("default"))) int32_t OvnAnalyticsSetProperty(const char* property, uint32_t value) {
  if (!property) return kFailed;
  const std::lock_guard lock(Values().mutex);
  Values().properties[property] = value;
  return kSucceeded;
}

__attribute__((visibility("default"))) int32_t OvnAnalyticsSetCustomDimension(const char* name, const char* value) {
  if (!name) return kFailed;
  const std::lock_guard lock(Values().mutex);
  // A null value is stored as an empty text; it doesn't remove the dimension.
  Values().dimensions[name] = Text(value);
  return kSucceeded;
}

// Only the name is required; a null type or label is logged as empty. The result is also a failure
// when the line could not be written.
__attribute__((visibility("default"))) int32_t OvnAnalyticsLogEvent(const char* type, const char* name,
                                                                    const char* label, uint32_t value) {
  if (!name) return kFailed;
  return Append(SimpleEvent("LogEvent", type, name, label, value));
}

// LogEvent too writes its line before it returns, so the two differ only in the function name they
// log.
__attribute__((visibility("default"))) int32_t OvnAnalyticsLogEventSynchronous(const char* type, const char* name,
                                                                               const char* label, uint32_t value) {
  if (!name) return kFailed;
  return Append(SimpleEvent("LogEventSynchronous", type, name, label, value));
}

__attribute__((visibility("default"))) int32_t OvnAnalyticsLogEventWithProperties(const char* type, const char* name,
                                                                                  const char* label, uint32_t value,
                                                                                  const OvnAnalyticsPair* properties,
                                                                                  uint32_t propertyCount,
                                                                                  bool standard) {
  if (!name) return kFailed;
  json line = SimpleEvent("LogEventWithProperties", type, name, label, value);
  line["properties"] = Pairs(properties, propertyCount);
  line["standard"] = standard;
  return Append(std::move(line));
}

// The record's number is logged as "standard" and the argument as "standardFlag", so that neither
// overwrites the other.
__attribute__((visibility("default"))) int32_t OvnAnalyticsLogEventWithPropertiesV2(
    const OvnAnalyticsEventRecord* event, const OvnAnalyticsConfiguration* configuration,
    const OvnAnalyticsPair* customDimensions, int32_t customDimensionCount, bool standard, int32_t value) {
  if (!event || !event->name) return kFailed;
  json line = RecordEvent("LogEventWithPropertiesV2", event, configuration, customDimensions, customDimensionCount);
  line["standardFlag"] = standard;
  line["value"] = value;
  return Append(std::move(line));
}

__attribute__((visibility("default"))) int32_t OvnAnalyticsForceLogEvent(const OvnAnalyticsEventRecord* event,
                                                                         const OvnAnalyticsConfiguration* configuration,
                                                                         const OvnAnalyticsPair* customDimensions,
                                                                         int32_t customDimensionCount) {
  // An event without a name is refused before RecordEvent reads through the pointer.
  if (!event || !event->name) return kFailed;
  return Append(RecordEvent("ForceLogEvent", event, configuration, customDimensions, customDimensionCount));
}

__attribute__((visibility("default"))) int32_t OvnAnalyticsLogEventWithZat(const char* type, const char* name,
                                                                           const char* label, uint32_t value,
                                                                           const char* token) {
  if (!name) return kFailed;
  json line = SimpleEvent("LogEventWithZat", type, name, label, value);
  // The token is a credential: the line only says whether one came.
  line["withToken"] = token && *token;
  return Append(std::move(line));
}

// Without a token service no token can be checked, so every token counts as expired.
__attribute__((visibility("default"))) int32_t OvnAnalyticsIsZatTokenExpired(const char*, const char*, const char*) {
  return 1;
}

// Nothing is ever sent, so there is no connectivity to report.
__attribute__((visibility("default"))) int32_t OvnAnalyticsGetCachedQelConnectivity() {
  return 0;
}

// The token is not looked at. The buffer gets an empty text, so a caller that ignores the result
// of 0 still reads a terminated string; with a size of 0 not even the terminator fits and nothing
// is written.
__attribute__((visibility("default"))) int32_t DecodeZATToken(const char*, char* decoded, uint32_t size) {
  if (decoded && size) *decoded = '\0';
  return 0;
}

__attribute__((visibility("default"))) int32_t GetCustomerIdFromZATToken(const char*, char* customerId, uint32_t size) {
  if (customerId && size) *customerId = '\0';
  return 0;
}

}  // extern "C"
