#include "telemetry/event_text.h"

#include <sstream>

#include <nlohmann/json.hpp>

namespace ovn::gfx::telemetry {

namespace {

constexpr const char* kResolutionX = "resolutionX";
constexpr const char* kResolutionY = "resolutionY";
constexpr const char* kInSession = "inSession";
constexpr const char* kDpi = "dpi";
constexpr const char* kHdr = "hdr";
constexpr const char* kColorBits = "colorBits";
constexpr const char* kGpuVendor = "gpuVendor";
constexpr const char* kName = "name";
constexpr const char* kColorSpaces = "colorSpaces";
constexpr const char* kFps = "fps";

constexpr const char* kObjectOpen = "{ ";
constexpr const char* kObjectClose = " }";
constexpr const char* kListOpen = "[ ";
constexpr const char* kListClose = " ]";
constexpr const char* kSeparator = ", ";

void Key(std::ostream& out, const char* key) {
  out << QuotedText(key) << ": ";
}

const char* Boolean(bool value) {
  return value ? "true" : "false";
}

template <typename Item, typename Print>
std::string ListText(const std::vector<Item>& items, Print print) {
  std::ostringstream out;
  out << kListOpen;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out << kSeparator;
    print(out, items[i]);
  }
  out << kListClose;
  return out.str();
}

}  // namespace

std::string QuotedText(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PrintMonitorData(std::ostream& out, const MonitorData& monitor) {
  out << kObjectOpen;
  Key(out, kResolutionX);
  out << monitor.resolutionX << kSeparator;
  Key(out, kResolutionY);
  out << monitor.resolutionY << kSeparator;
  Key(out, kInSession);
  out << Boolean(monitor.inSession) << kSeparator;
  Key(out, kDpi);
  out << monitor.dpi << kSeparator;
  Key(out, kHdr);
  out << Boolean(monitor.hdr) << kSeparator;
  Key(out, kColorBits);
  out << monitor.colorBits << kSeparator;
  Key(out, kGpuVendor);
  out << QuotedText(monitor.gpuVendor) << kObjectClose;
}

void PrintColorSpaceData(std::ostream& out, const ColorSpaceData& colorSpace) {
  out << kObjectOpen;
  Key(out, kName);
  out << QuotedText(colorSpace.name) << kSeparator;
  Key(out, kFps);
  out << colorSpace.fps << kObjectClose;
}

void PrintCodecData(std::ostream& out, const CodecData& codec) {
  out << kObjectOpen;
  Key(out, kName);
  out << QuotedText(codec.name) << kSeparator;
  Key(out, kColorSpaces);
  out << ListText(codec.colorSpaces, PrintColorSpaceData) << kObjectClose;
}

std::string MonitorListText(const std::vector<MonitorData>& monitors) {
  return ListText(monitors, PrintMonitorData);
}

std::string CodecListText(const std::vector<CodecData>& codecs) {
  return ListText(codecs, PrintCodecData);
}

}  // namespace ovn::gfx::telemetry
