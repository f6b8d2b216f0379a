#include "telemetry/telemetry_collector.h"

#include <algorithm>
#include <stdexcept>

#include "telemetry/telemetry_enums.h"
#include "trace/trace.h"

namespace ovn::gfx::telemetry::detail {

namespace {

constexpr const char* kCollector = "ovn::gfx::telemetry::detail::TelemetryCollector::";

[[noreturn]] void Refuse(const char* operation, const char* literal) {
  throw std::invalid_argument(std::string(kCollector) + operation + literal);
}

}  // namespace

TelemetryCollector::TelemetryCollector() : data_(std::make_unique<TelemetryData>()) {
  DVQ_TRACE(DVQ_INFO, "%sTelemetryCollector", kCollector);
}

TelemetryCollector::~TelemetryCollector() {
  DVQ_TRACE(DVQ_INFO, "%s~TelemetryCollector", kCollector);
}

void TelemetryCollector::SetSuperResolutionSupport(uint32_t value) {
  DVQ_TRACE(DVQ_INFO, "%sSetSuperResolutionSupport %u", kCollector, value);
  data_->superResolutionSupport = SuperResolutionSupportToString(value);
}

void TelemetryCollector::SetDPISetting(uint32_t value) {
  DVQ_TRACE(DVQ_INFO, "%sSetDPISetting %u", kCollector, value);
  data_->dpiSetting = DpiSettingToString(value);
}

void TelemetryCollector::SetSessionType(uint32_t value) {
  DVQ_TRACE(DVQ_INFO, "%sSetSessionType %u", kCollector, value);
  data_->sessionType = SessionTypeToString(value);
  if (value == Seamless) {
    for (MonitorData& monitor : data_->monitors) monitor.inSession = true;
  }
}

void TelemetryCollector::SetVirtualDisplay(bool value) {
  DVQ_TRACE(DVQ_INFO, "%sSetVirtualDisplay %d", kCollector, value);
  data_->virtualDisplay = value;
}

void TelemetryCollector::SetGraphicsFrameworkVersion(const std::string& version) {
  DVQ_TRACE(DVQ_INFO, "%sSetGraphicsFrameworkVersion %s", kCollector, version.c_str());
  if (version.empty()) Refuse("SetGraphicsFrameworkVersion", " invalid graphicsFrameworkVersion!");
  data_->graphicsFrameworkVersion = version;
}

void TelemetryCollector::SetNPUCount(uint64_t count) {
  DVQ_TRACE(DVQ_INFO, "%sSetNPUCount %llu", kCollector, static_cast<unsigned long long>(count));
  data_->npuCount = count;
}

void TelemetryCollector::SetMonitorCount(uint64_t count) {
  DVQ_TRACE(DVQ_INFO, "%sSetMonitorCount %llu", kCollector, static_cast<unsigned long long>(count));
  if (count == 0) Refuse("SetMonitorCount", " invalid monitorCount!");
  data_->monitorCount = count;
}

void TelemetryCollector::SetInSessionMonitorCount(uint64_t count) {
  DVQ_TRACE(DVQ_INFO, "%sSetInSessionMonitorCount %llu", kCollector, static_cast<unsigned long long>(count));
  if (count == 0) Refuse("SetInSessionMonitorCount", " invalid inSessionMonitorCount!");
  data_->inSessionMonitorCount = count;
}

void TelemetryCollector::AddMonitorData(uint64_t resolutionX, uint64_t resolutionY, bool inSession, uint64_t dpi,
                                        bool hdr, uint64_t colorBits, const std::string& gpuVendor) {
  DVQ_TRACE(DVQ_INFO, "%sAddMonitorData %llux%llu inSession %d dpi %llu hdr %d colorBits %llu gpuVendor %s", kCollector,
            static_cast<unsigned long long>(resolutionX), static_cast<unsigned long long>(resolutionY), inSession,
            static_cast<unsigned long long>(dpi), hdr, static_cast<unsigned long long>(colorBits), gpuVendor.c_str());
  if (resolutionX == 0) Refuse("AddMonitorData", " invalid resolutionX!");
  if (resolutionY == 0) Refuse("AddMonitorData", " invalid resolutionY!");
  if (dpi == 0) Refuse("AddMonitorData", " invalid dpi!");
  if (colorBits == 0) Refuse("AddMonitorData", " invalid colorBits!");
  if (gpuVendor.empty()) Refuse("AddMonitorData", " invalid gpuVendor!");
  data_->monitors.push_back(MonitorData{resolutionX, resolutionY, inSession, dpi, hdr, colorBits, gpuVendor});
  data_->monitorCount = data_->monitors.size();
  data_->inSessionMonitorCount = static_cast<uint64_t>(std::count_if(
      data_->monitors.begin(), data_->monitors.end(), [](const MonitorData& monitor) { return monitor.inSession; }));
}

void TelemetryCollector::AddCodecData(const std::string& codecName, const std::string& colorSpaceName, uint64_t fps) {
  DVQ_TRACE(DVQ_INFO, "%sAddCodecData %s %s %llu", kCollector, codecName.c_str(), colorSpaceName.c_str(),
            static_cast<unsigned long long>(fps));
  if (codecName.empty()) Refuse("AddCodecData", " invalid codecName!");
  if (colorSpaceName.empty()) Refuse("AddCodecData", " invalid colorSpaceName!");
  if (fps == 0) Refuse("AddCodecData", " invalid colorSpaceFPS!");
  auto& codecs = data_->codecs;
  const auto codec =
      std::find_if(codecs.begin(), codecs.end(), [&](const CodecData& c) { return c.name == codecName; });
  if (codec == codecs.end()) {
    codecs.push_back(CodecData{codecName, {ColorSpaceData{colorSpaceName, fps}}});
    return;
  }
  const bool known = std::any_of(codec->colorSpaces.begin(), codec->colorSpaces.end(),
                                 [&](const ColorSpaceData& space) { return space.name == colorSpaceName; });
  if (!known) codec->colorSpaces.push_back(ColorSpaceData{colorSpaceName, fps});
}

void TelemetryCollector::ResetMonitors() {
  DVQ_TRACE(DVQ_INFO, "%sResetMonitors", kCollector);
  data_->monitors.clear();
  data_->monitorCount = 0;
  data_->inSessionMonitorCount = 0;
}

const TelemetryData& TelemetryCollector::GetData() const {
  return *data_;
}

}  // namespace ovn::gfx::telemetry::detail
