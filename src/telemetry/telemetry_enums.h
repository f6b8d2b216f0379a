#pragma once
// The enumerations of the graphics telemetry. Values are what callers pass; the collector stores and reports texts.

#include <cstdint>
#include <string>

namespace ovn::gfx::telemetry {

enum DPISetting : uint32_t { Matching = 0, Scaling = 1, OSScaling = 2 };
enum SessionType : uint32_t { FullScreen = 0, Windowed = 1, Seamless = 2 };
enum SuperResolutionSupport : uint32_t { None = 0, IntelDlsr = 1, NvidiaVsr = 2, AmdFsr = 3 };

// The report text; a value outside the enumeration raises std::out_of_range("invalid map<K, T> key").
const std::string& DpiSettingToString(uint32_t value);
const std::string& SessionTypeToString(uint32_t value);
const std::string& SuperResolutionSupportToString(uint32_t value);

}  // namespace ovn::gfx::telemetry
