#include "telemetry/library/property_json.h"

#include <algorithm>

namespace Telemetry {

bool HasEmptyRequiredProperty(const Properties& properties) {
  return std::any_of(properties.begin(), properties.end(), [](const Property& property) {
    return (property.requirement & kRequired) != 0 && PropertyValueToString(property.value).empty();
  });
}

nlohmann::json PropertiesToJson(const Properties& properties) {
  nlohmann::json object = nlohmann::json::object();
  for (const Property& property : properties) object[property.name] = PropertyValueToString(property.value);
  return object;
}

void JsonToProperties(const nlohmann::json& object, Properties& properties) {
  for (const auto& [name, value] : object.items()) {
    properties.push_back(Property{.name = name, .value = value.get<std::string>(), .requirement = kOptional});
  }
}

}  // namespace Telemetry
