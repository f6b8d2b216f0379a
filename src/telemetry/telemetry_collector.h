#pragma once
// The in-memory record of everything the graphics event reports. Setters validate their arguments and store
// enumerations as their texts; a refused call changes nothing and throws std::invalid_argument. The collector has no
// lock: the telemetry thread is the only one that writes or reads it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovn::gfx::telemetry {

struct MonitorData {
  uint64_t resolutionX = 0;
  uint64_t resolutionY = 0;
  bool inSession = false;
  uint64_t dpi = 0;  // scale in percent
  bool hdr = false;
  uint64_t colorBits = 0;
  std::string gpuVendor;
};

struct ColorSpaceData {
  std::string name;
  uint64_t fps = 0;
};

struct CodecData {
  std::string name;
  std::vector<ColorSpaceData> colorSpaces;
};

struct TelemetryData {
  std::string superResolutionSupport = "None";
  std::string dpiSetting;
  std::string sessionType;
  bool virtualDisplay = false;
  std::string graphicsFrameworkVersion;
  uint64_t npuCount = 0;
  uint64_t monitorCount = 0;
  uint64_t inSessionMonitorCount = 0;
  std::vector<MonitorData> monitors;
  std::vector<CodecData> codecs;
};

class ITelemetryCollector {
 public:
  virtual ~ITelemetryCollector() = default;
  virtual void SetSuperResolutionSupport(uint32_t value) = 0;
  virtual void SetDPISetting(uint32_t value) = 0;
  virtual void SetSessionType(uint32_t value) = 0;
  virtual void SetVirtualDisplay(bool value) = 0;
  virtual void SetGraphicsFrameworkVersion(const std::string& version) = 0;
  virtual void SetNPUCount(uint64_t count) = 0;
  virtual void SetMonitorCount(uint64_t count) = 0;
  virtual void SetInSessionMonitorCount(uint64_t count) = 0;
  virtual void AddMonitorData(uint64_t resolutionX, uint64_t resolutionY, bool inSession, uint64_t dpi, bool hdr,
                              uint64_t colorBits, const std::string& gpuVendor) = 0;
  virtual void AddCodecData(const std::string& codecName, const std::string& colorSpaceName, uint64_t fps) = 0;
  virtual void ResetMonitors() = 0;
  virtual const TelemetryData& GetData() const = 0;
};

namespace detail {

class TelemetryCollector final : public ITelemetryCollector {
 public:
  TelemetryCollector();
  ~TelemetryCollector() override;

  void SetSuperResolutionSupport(uint32_t value) override;
  void SetDPISetting(uint32_t value) override;
  // Seamless also marks every monitor already collected as in the session.
  void SetSessionType(uint32_t value) override;
  void SetVirtualDisplay(bool value) override;
  void SetGraphicsFrameworkVersion(const std::string& version) override;
  void SetNPUCount(uint64_t count) override;
  void SetMonitorCount(uint64_t count) override;
  void SetInSessionMonitorCount(uint64_t count) override;
  void AddMonitorData(uint64_t resolutionX, uint64_t resolutionY, bool inSession, uint64_t dpi, bool hdr,
                      uint64_t colorBits, const std::string& gpuVendor) override;
  // The first fps found for a codec and colour space stays.
  void AddCodecData(const std::string& codecName, const std::string& colorSpaceName, uint64_t fps) override;
  void ResetMonitors() override;
  const TelemetryData& GetData() const override;

 private:
  std::unique_ptr<TelemetryData> data_;
};

}  // namespace detail

}  // namespace ovn::gfx::telemetry
