#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "dxgi.h"
#include "telemetry/com_reference.h"
#include "telemetry/library/narrow_text.h"
#include "telemetry/telemetry.h"
#include "trace/trace.h"
#include "win32/monitors.h"

namespace ovn::gfx::telemetry {

namespace {

constexpr const char* kCollectMonitors = "ovn::gfx::telemetry::Telemetry::CollectMonitors";
constexpr float kBaseDpi = 96.0f;
constexpr float kPercent = 100.0f;

bool Overlaps(const ClientMonitor& entry, const RECT& output) {
  return entry.left < output.right && output.left < entry.right && entry.top < output.bottom &&
         output.top < entry.bottom;
}

bool SameRectangle(const ClientMonitor& entry, const RECT& output) {
  return entry.left == output.left && entry.top == output.top && entry.right == output.right &&
         entry.bottom == output.bottom;
}

// The effective DPI of a monitor as a scale in percent; 0 when it cannot be read.
uint64_t MonitorScale(HMONITOR monitor) {
  UINT dpiX = 0;
  UINT dpiY = 0;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) dpiX = 0;
  return static_cast<uint64_t>(static_cast<float>(dpiX) / kBaseDpi * kPercent);
}

std::string AdapterVendor(IDXGIAdapter4& adapter) {
  DXGI_ADAPTER_DESC3 description{};
  if (FAILED(adapter.GetDesc3(&description))) return {};
  return ::Telemetry::AnsiText(std::u16string_view(description.Description));
}

// Matches one output against the client layout and adds it; an output that the collector refuses is left out.
void CollectOutput(MonitorCollection& collection, IDXGIOutput6& output, const std::string& vendor) {
  DXGI_OUTPUT_DESC1 description{};
  if (FAILED(output.GetDesc1(&description))) description = DXGI_OUTPUT_DESC1{};
  const RECT& desktop = description.DesktopCoordinates;
  const uint64_t dpi = MonitorScale(description.Monitor);
  const uint64_t resolutionX = static_cast<uint64_t>(static_cast<int64_t>(desktop.right) - desktop.left);
  const uint64_t resolutionY = static_cast<uint64_t>(static_cast<int64_t>(desktop.bottom) - desktop.top);
  const bool hdr = description.ColorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;

  bool inSession = false;
  for (const ClientMonitor& entry : collection.layout) {
    if (!Overlaps(entry, desktop)) continue;
    inSession = true;
    if (collection.sessionType == Windowed && SameRectangle(entry, desktop)) collection.sessionType = FullScreen;
    if (entry.dpi != 0 && dpi != 0 && entry.dpi != dpi) collection.virtualDisplay = true;
    break;
  }
  try {
    collection.collector->AddMonitorData(resolutionX, resolutionY, inSession, dpi, hdr, description.BitsPerColor,
                                         vendor);
  } catch (const std::invalid_argument& refused) {
    DVQ_TRACE(DVQ_ERROR, "%s leaves out an output: %s", kCollectMonitors, refused.what());
  }
}

void CollectAdapter(MonitorCollection& collection, IDXGIAdapter4& adapter) {
  const std::string vendor = AdapterVendor(adapter);
  for (UINT index = 0;; ++index) {
    IDXGIOutput* raw = nullptr;
    if (FAILED(adapter.EnumOutputs(index, &raw)) || !raw) break;
    const detail::ComReference<IDXGIOutput> output(raw);
    void* queried = nullptr;
    if (FAILED(output->QueryInterface(IID_IDXGIOutput6, &queried)) || !queried) continue;
    const detail::ComReference<IDXGIOutput6> output6(static_cast<IDXGIOutput6*>(queried));
    CollectOutput(collection, *output6, vendor);
  }
}

}  // namespace

void Telemetry::CollectMonitors(MonitorCollection& collection) {
  if (!collection.collector) throw std::invalid_argument(std::string(kCollectMonitors) + " invalid collector!");
  if (collection.layout.empty()) {
    throw std::invalid_argument(std::string(kCollectMonitors) + " invalid client monitor layout!");
  }
  void* made = nullptr;
  const HRESULT created = CreateDXGIFactory(IID_IDXGIFactory6, &made);
  const detail::ComReference<IDXGIFactory6> factory(static_cast<IDXGIFactory6*>(made));
  if (FAILED(created) || !factory) {
    char code[16];
    std::snprintf(code, sizeof code, "%08" PRIx32, static_cast<uint32_t>(created));
    throw std::runtime_error(std::string(kCollectMonitors) + " CreateDXGIFactory failed! HRESULT = 0x" + code);
  }
  collection.virtualDisplay = false;
  collection.sessionType = collection.seamless ? Seamless : collection.layout.size() == 1 ? Windowed : FullScreen;

  for (UINT index = 0;; ++index) {
    void* found = nullptr;
    const HRESULT enumerated =
        factory->EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_UNSPECIFIED, IID_IDXGIAdapter4, &found);
    const detail::ComReference<IDXGIAdapter4> adapter(static_cast<IDXGIAdapter4*>(found));
    if (enumerated == DXGI_ERROR_NOT_FOUND) break;
    if (FAILED(enumerated) || !adapter) {
      DVQ_TRACE(DVQ_ERROR, "%s adapter %u does not enumerate (0x%08" PRIx32 ")", kCollectMonitors, index,
                static_cast<uint32_t>(enumerated));
      break;
    }
    CollectAdapter(collection, *adapter);
  }
}

}  // namespace ovn::gfx::telemetry
