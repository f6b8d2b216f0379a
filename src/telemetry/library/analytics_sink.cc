#include "telemetry/library/analytics_sink.h"

#include <string_view>

#include "telemetry/library/analytics_legacy_loader.h"
#include "telemetry/library/narrow_text.h"
#include "telemetry/library/property_json.h"
#include "telemetry/library/qel_sink.h"
#include "win32/file_links.h"
#include "win32/files.h"
#include "win32/handles.h"

namespace Telemetry {

namespace {

constexpr const char* kLocalFileSinkName = "LocalFileSink";
constexpr const char* kCompositeSinkName = "CompositeSink";
constexpr const char* kLocalFileName = "/YRATelemetryDebug.txt";
constexpr const char* kOmittedMarker = "This event shall be omitted---";
constexpr const char* kLabelProperty = "label";
constexpr uint32_t kLegacyEventValue = 1;
constexpr int32_t kLegacySucceeded = 1;

class NullSink final : public Sink {
 public:
  bool Accept(const Event&, const Properties&) override { return true; }
  std::string Name() const override { return {}; }
};

// An open file that is closed once, reporting whether every write went through.
class AppendFile {
 public:
  explicit AppendFile(const std::string& path)
      : file_(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)) {}
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  bool IsOpen() const { return static_cast<bool>(file_); }
  void Write(std::string_view text) {
    DWORD written = 0;
    const bool wrote = WriteFile(file_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE;
    failed_ = failed_ || !wrote || written != text.size();
  }
  bool Failed() const { return failed_; }

 private:
  win32::UniqueHandle file_;
  bool failed_ = false;
};

}  // namespace

bool OvnAnalyticsSink::Accept(const Event& event, const Properties& properties) {
  if (HasEmptyRequiredProperty(properties)) return true;
  QEL::EventProperties pairs;
  std::string label;
  bool labelled = false;
  for (const Property& property : properties) {
    std::string text = PropertyValueToString(property.value);
    if (text.empty()) continue;
    if (property.name == kLabelProperty) {
      label = std::move(text);
      labelled = true;
    } else {
      pairs.Add(property.name, std::move(text));
    }
  }
  const int32_t result = LegacyLogEventWithProperties(
      event.type.c_str(), event.name.c_str(), labelled ? label.c_str() : nullptr, kLegacyEventValue,
      pairs.Pairs().data(), static_cast<uint32_t>(pairs.Pairs().size()), event.flag == 0);
  return result == kLegacySucceeded;
}

std::string OvnAnalyticsSink::Name() const {
  return kOvnAnalyticsSinkName;
}

Capabilities OvnAnalyticsSink::SupportedEvents() const {
  return {kCapabilityRequiredProperties};
}

LocalFileSink::LocalFileSink(std::shared_ptr<Logger> logger, std::string path)
    : path_(std::move(path)), logger_(std::move(logger)) {
  logger_->LogInformational("LocalFileSink: Writing debug to: " + path_);
}

bool LocalFileSink::Accept(const Event& event, const Properties& properties) {
  AppendFile file(path_);
  if (!file.IsOpen()) {
    logger_->LogError("LocalFileSink: Error in opening file: " + path_);
    return false;
  }
  if (HasEmptyRequiredProperty(properties)) file.Write(std::string(kOmittedMarker) + "\n");
  file.Write(event.type + "\n");
  file.Write(event.name + "\n");
  for (const Property& property : properties) {
    file.Write(property.name + " " + PropertyValueToString(property.value) + "\n");
  }
  if (file.Failed()) {
    logger_->LogError("LocalFileSink: Error in writing file: " + path_);
    return false;
  }
  return true;
}

std::string LocalFileSink::Name() const {
  return kLocalFileSinkName;
}

CompositeSink::CompositeSink(std::vector<std::shared_ptr<Sink>> children) : children_(std::move(children)) {}

bool CompositeSink::Accept(const Event& event, const Properties& properties) {
  bool all = true;
  for (const std::shared_ptr<Sink>& child : children_) all = child->Accept(event, properties) && all;
  return all;
}

std::string CompositeSink::Name() const {
  return kCompositeSinkName;
}

Capabilities CompositeSink::SupportedEvents() const {
  Capabilities all;
  for (const std::shared_ptr<Sink>& child : children_) all.merge(child->SupportedEvents());
  return all;
}

LoggedSink::LoggedSink(std::shared_ptr<Logger> logger, std::shared_ptr<Sink> inner)
    : logger_(std::move(logger)), inner_(std::move(inner)) {}

bool LoggedSink::Accept(const Event& event, const Properties& properties) {
  logger_->LogInformational(inner_->Name() + " has received an event");
  const bool accepted = inner_->Accept(event, properties);
  if (!accepted) logger_->LogError(inner_->Name() + " was not able to accept the telemetry event");
  return accepted;
}

std::string LoggedSink::Name() const {
  return "Logging-Wrapped Sink (" + inner_->Name() + ")";
}

std::shared_ptr<Sink> CreateNullSink() {
  return std::shared_ptr<Sink>(new NullSink);
}

std::string LocalFileSinkPath() {
  char16_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  std::string path = length > 0 && length <= MAX_PATH ? AnsiText(std::u16string_view(folder, length)) : std::string();
  return path + kLocalFileName;
}

void AddLocalFileSink(std::shared_ptr<Sink>& sink, const std::shared_ptr<Logger>& logger) {
  auto file = std::make_shared<LocalFileSink>(logger, LocalFileSinkPath());
  sink = std::make_shared<CompositeSink>(std::vector<std::shared_ptr<Sink>>{sink, std::move(file)});
}

void MakeLoggedSink(std::shared_ptr<Sink>& sink, const std::shared_ptr<Logger>& logger) {
  sink = std::make_shared<LoggedSink>(logger, sink);
}

std::unique_ptr<Context> CreateOvnAnalyticsContext(std::string name, bool localFile,
                                                   const std::shared_ptr<Logger>& logger) {
  std::shared_ptr<Sink> sink = std::make_shared<OvnAnalyticsSink>();
  if (localFile) AddLocalFileSink(sink, logger);
  MakeLoggedSink(sink, logger);
  return std::make_unique<Context>(std::move(name), std::move(sink), MakeNullLogger());
}

}  // namespace Telemetry
