#pragma once
// One named value of a telemetry event: a fixed text, a text computed each time it is rendered, or a sampled number.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "telemetry/library/sample.h"

namespace Telemetry {

using PropertyValue = std::variant<std::string, std::function<std::string()>, Sample>;

// A sink must offer kCapabilityRequiredProperties to take a property whose requirement is not kOptional.
inline constexpr uint32_t kOptional = 0;
inline constexpr uint32_t kRequired = 1;

struct Property {
  std::string name;
  PropertyValue value;
  uint32_t requirement = kOptional;
};

using Properties = std::vector<Property>;

// Text unchanged, a callable's result (std::bad_function_call when empty), or a sample's aggregate.
std::string PropertyValueToString(const PropertyValue& value);

}  // namespace Telemetry
