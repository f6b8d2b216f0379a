#include "telemetry/library/qel_sink.h"

#include <any>
#include <mutex>
#include <random>

#include <fmt/format.h>

#include "telemetry/library/ovn_analytics.h"

namespace Telemetry::QEL {

namespace {

constexpr const char* kLabelProperty = "label";
constexpr uint32_t kServiceCapabilities[] = {kCapabilityRequiredProperties, 7, 8};
constexpr int32_t kEventValue = 1;

// The sink's own generator: the C library's belongs to the host.
class SamplingDraw {
 public:
  static uint64_t Next() {
    static SamplingDraw draw;
    const std::lock_guard lock(draw.mutex_);
    return draw.engine_();
  }

 private:
  SamplingDraw() : engine_(std::random_device{}()) {}
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

}  // namespace

MissingRequiredPropertyException::MissingRequiredPropertyException(std::string name) : name_(std::move(name)) {}

const char* MissingRequiredPropertyException::what() const noexcept {
  if (message_.empty()) {
    try {
      message_ = fmt::format("Missing required property: {}", name_);
    } catch (...) {
      return "Missing required property";
    }
  }
  return message_.c_str();
}

void EventProperties::Add(std::string name, std::string text) {
  auto& stored =
      texts_.emplace_back(std::make_unique<std::pair<std::string, std::string>>(std::move(name), std::move(text)));
  pairs_.push_back({stored->first.c_str(), stored->second.c_str()});
}

Sink::Sink(Configuration configuration) : configuration_(std::move(configuration)) {}

bool Sink::Accept(const Event& event, const Properties& properties) {
  return Send(event, properties, false);
}

std::string Sink::Name() const {
  return kQelSinkName;
}

Capabilities Sink::SupportedEvents() const {
  return Capabilities(std::begin(kServiceCapabilities), std::end(kServiceCapabilities));
}

std::optional<Metadata> GetSinkOptions(const Telemetry::Sink& sink, const Event& event) {
  const auto found = event.sinkOptions.find(sink.Name());
  if (found == event.sinkOptions.end()) return std::nullopt;
  if (const Metadata* metadata = std::any_cast<Metadata>(&found->second)) return *metadata;
  return std::nullopt;
}

bool ShouldDropBySampling(uint32_t rate) {
  if (rate <= 1) return false;
  return SamplingDraw::Next() % rate != 0;
}

EventProperties BuildEventProperties(const Properties& properties) {
  EventProperties built;
  for (const Property& property : properties) {
    std::string text = PropertyValueToString(property.value);
    if (property.name == kLabelProperty) {
      built.label = std::move(text);
      continue;
    }
    if (text.empty()) {
      if (property.requirement == kRequired) throw MissingRequiredPropertyException(property.name);
      continue;
    }
    built.Add(property.name, std::move(text));
  }
  return built;
}

bool Sink::Send(const Event& event, const Properties& properties, bool force) {
  const std::optional<Metadata> options = GetSinkOptions(*this, event);
  if (!options) return false;
  // A sampled-out event counts as delivered.
  if (ShouldDropBySampling(options->samplingRate)) return true;

  EventProperties built;
  try {
    built = BuildEventProperties(properties);
  } catch (const MissingRequiredPropertyException&) {
    return false;
  }

  OvnAnalyticsEventRecord record{};
  record.name = event.name.c_str();
  record.standard = options->mode == 0 ? 1 : 0;
  record.properties = built.Pairs().data();
  record.propertyCount = static_cast<uint32_t>(built.Pairs().size());
  OvnAnalyticsConfiguration& block = record.configuration;
  block.applicationId = configuration_.applicationId.c_str();
  block.platform = configuration_.platform.c_str();
  block.clientId = configuration_.clientId.c_str();
  block.key = configuration_.key.c_str();
  block.discoveryFile = configuration_.discoveryFile.c_str();
  block.endpoint = configuration_.endpoint.c_str();
  block.product = configuration_.product.c_str();
  block.version = configuration_.version.c_str();
  block.enabled = kOvnAnalyticsEnabled;

  OvnAnalytics* const analytics = OvnAnalytics::GetInstance(block);
  analytics->Load({});
  const int32_t result = force ? analytics->ForceLogEvent(&record)
                               : analytics->LogEventWithPropertiesV2(&record, event.flag == 0, kEventValue);
  return result != 0;
}

}  // namespace Telemetry::QEL
