#include "telemetry/library/property.h"

namespace Telemetry {

std::string PropertyValueToString(const PropertyValue& value) {
  struct Render {
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(const std::function<std::string()>& compute) const { return compute(); }
    // Rendering asks the sample for its current aggregator, which a copy shares with the original.
    std::string operator()(Sample sample) const { return sample.Render(); }
  };
  return std::visit(Render{}, value);
}

}  // namespace Telemetry
