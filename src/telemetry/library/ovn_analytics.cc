#include "telemetry/library/ovn_analytics.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "telemetry/library/analytics_install_folder.h"
#include "trace/trace.h"
#include "win32/loader.h"

namespace Telemetry {

namespace {

constexpr const char* kLibraryExtension = ".dll";

template <typename Function>
void Resolve(HMODULE module, const char* name, Function& into) {
  into = reinterpret_cast<Function>(GetProcAddress(module, name));
}

// The nine texts of a block in their order: the eight required ones, then the optional one.
std::array<const char*, kOvnAnalyticsRequiredStrings + 1> BlockStrings(const OvnAnalyticsConfiguration& block) {
  return {block.applicationId, block.platform, block.clientId, block.key,  block.discoveryFile,
          block.endpoint,      block.product,  block.version,  block.extra};
}

}  // namespace

std::unique_ptr<char[]> OvnAnalyticsDupString(const char* text) {
  if (!text || !*text) return nullptr;
  const size_t bytes = std::strlen(text) + 1;
  std::unique_ptr<char[]> copy(new (std::nothrow) char[bytes]);
  if (copy) std::memcpy(copy.get(), text, bytes);
  return copy;
}

std::string KeyValueListToJson(const std::vector<std::string>& list) {
  if (list.empty()) return {};
  if (list.size() % 2 != 0) throw std::invalid_argument("KeyValueListToJson a name without a value!");
  std::string text = "{";
  for (size_t i = 0; i < list.size(); i += 2) {
    if (i != 0) text += ",";
    text += nlohmann::json(list[i]).dump() + ":" + nlohmann::json(list[i + 1]).dump();
  }
  return text + "}";
}

OvnAnalytics* OvnAnalytics::GetInstance(const OvnAnalyticsConfiguration& block) {
  static OvnAnalytics instance;
  instance.Configure(block);
  return &instance;
}

OvnAnalytics* OvnAnalytics::GetInstanceIfEnabled(const OvnAnalyticsConfiguration& block) {
  return (block.enabled & kOvnAnalyticsEnabled) ? GetInstance(block) : nullptr;
}

OvnAnalytics* OvnAnalytics::GetDefaultInstance() {
  static OvnAnalytics instance;
  return &instance;
}

OvnAnalytics::~OvnAnalytics() {
  // The owned object's destructor may live in the library, which is never unloaded; leave it to the process end.
  static_cast<void>(owned_.release());
}

bool OvnAnalytics::IsConfigured() const {
  const std::shared_lock lock(mutex_);
  return configured_;
}

bool OvnAnalytics::IsConfigurationComplete(const OvnAnalyticsConfiguration& block) {
  const auto strings = BlockStrings(block);
  for (size_t i = 0; i < kOvnAnalyticsRequiredStrings; ++i) {
    if (!strings[i]) return false;
  }
  return true;
}

bool OvnAnalytics::Configure(const OvnAnalyticsConfiguration& block) {
  const std::unique_lock lock(mutex_);
  if (configured_) return true;
  return ConfigureLocked(block);
}

bool OvnAnalytics::ConfigureLocked(const OvnAnalyticsConfiguration& block) {
  if (!IsConfigurationComplete(block)) return false;
  FreeConfiguration();
  const auto given = BlockStrings(block);
  for (size_t i = 0; i < given.size(); ++i) strings_[i] = OvnAnalyticsDupString(given[i]);
  for (size_t i = 0; i < kOvnAnalyticsRequiredStrings; ++i) {
    // An empty required text leaves the object unconfigured; the next call tries again.
    if (!strings_[i]) {
      FreeConfiguration();
      return false;
    }
  }
  block_ = OvnAnalyticsConfiguration{};
  block_.applicationId = strings_[0].get();
  block_.platform = strings_[1].get();
  block_.clientId = strings_[2].get();
  block_.key = strings_[3].get();
  block_.discoveryFile = strings_[4].get();
  block_.endpoint = strings_[5].get();
  block_.product = strings_[6].get();
  block_.version = strings_[7].get();
  block_.extra = strings_[8].get();
  owned_.reset(block.owned);
  block_.owned = owned_.get();
  if (block.customDimensionCount > 0 && block.customDimensions && !CopyCustomDimensions(block)) {
    // The caller's object is taken over only by a configuration that succeeds; the next call hands it again.
    static_cast<void>(owned_.release());
    FreeConfiguration();
    return false;
  }
  configured_ = true;
  return true;
}

bool OvnAnalytics::CopyCustomDimensions(const OvnAnalyticsConfiguration& block) {
  FreeCustomDimensions();
  for (int32_t i = 0; i < block.customDimensionCount; ++i) {
    Copy name = OvnAnalyticsDupString(block.customDimensions[i].name);
    Copy value = OvnAnalyticsDupString(block.customDimensions[i].value);
    if (!name || !value) {
      FreeCustomDimensions();
      return false;
    }
    dimensions_.push_back({name.get(), value.get()});
    dimensionCopies_.emplace_back(std::move(name), std::move(value));
  }
  dimensionCount_ = block.customDimensionCount;
  return true;
}

void OvnAnalytics::FreeConfiguration() {
  for (Copy& copy : strings_) copy.reset();
  owned_.reset();
  block_ = OvnAnalyticsConfiguration{};
}

void OvnAnalytics::FreeCustomDimensions() {
  dimensions_.clear();
  dimensionCopies_.clear();
  dimensionCount_ = 0;
}

std::string OvnAnalytics::GetInstallFolder() {
  return ReadAnalyticsInstallFolder(kAnalyticsPathBytes);
}

bool OvnAnalytics::LoadFirst(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    if (!IsLoadableAnalyticsPath(candidate)) {
      DVQ_TRACE(DVQ_ERROR, "Telemetry::OvnAnalytics::Load refuses a path that is not absolute or too long");
      continue;
    }
    if (HMODULE module = LoadLibraryA(candidate.c_str())) {
      module_ = module;
      return true;
    }
  }
  return false;
}

bool OvnAnalytics::Load(const std::string& path) {
  const std::unique_lock lock(mutex_);
  // The library is loaded once per object; later calls only report whether its functions are there.
  if (module_) return RequiredResolved();
  std::vector<std::string> candidates;
  if (path.empty()) {
    candidates.push_back(GetInstallFolder() + kAnalyticsLibraryInPelorin);
  } else if (path.find(kLibraryExtension) != std::string::npos) {
    candidates.push_back(path);
  } else {
    candidates = AnalyticsFolderCandidates(path);
  }
  if (!LoadFirst(candidates)) {
    DVQ_TRACE(DVQ_INFO, "Telemetry::OvnAnalytics::Load found no analytics library");
    return false;
  }
  return ResolveLocked();
}

bool OvnAnalytics::ResolveEntryPoints() {
  const std::unique_lock lock(mutex_);
  return ResolveLocked();
}

bool OvnAnalytics::ResolveLocked() {
  if (!module_) return false;
  Resolve(module_, "OvnAnalyticsSetCustomDimension", entry_.setCustomDimension);
  Resolve(module_, "OvnAnalyticsLogEvent", entry_.logEvent);
  Resolve(module_, "OvnAnalyticsLogEventWithProperties", entry_.logEventWithProperties);
  Resolve(module_, "OvnAnalyticsLogEventWithPropertiesV2", entry_.logEventWithPropertiesV2);
  Resolve(module_, "OvnAnalyticsLogEventSynchronous", entry_.logEventSynchronous);
  Resolve(module_, "OvnAnalyticsSetProperty", entry_.setProperty);
  Resolve(module_, "OvnAnalyticsLogEventWithZat", entry_.logEventWithZat);
  Resolve(module_, "OvnAnalyticsIsZatTokenExpired", entry_.isZatTokenExpired);
  Resolve(module_, "OvnAnalyticsGetCachedQelConnectivity", entry_.getCachedQelConnectivity);
  Resolve(module_, "OvnAnalyticsForceLogEvent", entry_.forceLogEvent);
  return RequiredResolved();
}

bool OvnAnalytics::RequiredResolved() const {
  return module_ && entry_.setProperty && entry_.setCustomDimension && entry_.logEvent && entry_.logEventSynchronous &&
         entry_.logEventWithProperties && entry_.logEventWithPropertiesV2;
}

void OvnAnalytics::Unload() {
  const std::unique_lock lock(mutex_);
  // No pointer into the library may outlive it.
  entry_ = EntryPoints{};
  if (module_) FreeLibrary(std::exchange(module_, nullptr));
  FreeConfiguration();
  FreeCustomDimensions();
}

int32_t OvnAnalytics::LogEvent(const char* type, const char* name, const char* label, uint32_t value) {
  const std::shared_lock lock(mutex_);
  return entry_.logEvent ? entry_.logEvent(type, name, label, value) : 0;
}

int32_t OvnAnalytics::LogEventWithProperties(const char* type, const char* name, const char* label, uint32_t value,
                                             const OvnAnalyticsPair* properties, uint32_t propertyCount,
                                             bool standard) {
  const std::shared_lock lock(mutex_);
  return entry_.logEventWithProperties
             ? entry_.logEventWithProperties(type, name, label, value, properties, propertyCount, standard)
             : 0;
}

int32_t OvnAnalytics::LogEventWithPropertiesV2(const OvnAnalyticsEventRecord* event, bool standard, int32_t value) {
  const std::shared_lock lock(mutex_);
  if (!entry_.logEventWithPropertiesV2) return 0;
  return entry_.logEventWithPropertiesV2(event, &block_, dimensions_.data(), dimensionCount_, standard, value);
}

int32_t OvnAnalytics::LogEventSynchronous(const char* type, const char* name, const char* label, uint32_t value) {
  const std::shared_lock lock(mutex_);
  return entry_.logEventSynchronous ? entry_.logEventSynchronous(type, name, label, value) : 0;
}

int32_t OvnAnalytics::SetProperty(const char* property, uint32_t value) {
  const std::shared_lock lock(mutex_);
  return entry_.setProperty ? entry_.setProperty(property, value) : 0;
}

int32_t OvnAnalytics::SetCustomDimension(const char* name, const char* value) {
  const std::shared_lock lock(mutex_);
  return entry_.setCustomDimension ? entry_.setCustomDimension(name, value) : 0;
}

int32_t OvnAnalytics::LogEventWithZat(const char* type, const char* name, const char* label, uint32_t value,
                                      const char* token) {
  const std::shared_lock lock(mutex_);
  return entry_.logEventWithZat ? entry_.logEventWithZat(type, name, label, value, token) : 0;
}

int32_t OvnAnalytics::IsZatTokenExpired(const char* token, const char* issuer, const char* audience) {
  const std::shared_lock lock(mutex_);
  return entry_.isZatTokenExpired ? entry_.isZatTokenExpired(token, issuer, audience) : 0;
}

int32_t OvnAnalytics::GetCachedQelConnectivity() {
  const std::shared_lock lock(mutex_);
  return entry_.getCachedQelConnectivity ? entry_.getCachedQelConnectivity() : 0;
}

int32_t OvnAnalytics::ForceLogEvent(const OvnAnalyticsEventRecord* event) {
  const std::shared_lock lock(mutex_);
  if (!entry_.forceLogEvent) return 0;
  return entry_.forceLogEvent(event, &block_, dimensions_.data(), dimensionCount_);
}

}  // namespace Telemetry
