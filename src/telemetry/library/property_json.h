#pragma once
// Property lists as JSON objects of texts, and the check that some required property renders empty.

#include <nlohmann/json.hpp>

#include "telemetry/library/property.h"

namespace Telemetry {

// True when a property whose requirement has bit 0 set renders to an empty text.
bool HasEmptyRequiredProperty(const Properties& properties);
// One string member per property; a later property of the same name overwrites the member.
nlohmann::json PropertiesToJson(const Properties& properties);
// Appends one optional text property per member, in member order; a member that is not a string raises the JSON
// library's type error, leaving the members before it appended.
void JsonToProperties(const nlohmann::json& object, Properties& properties);

}  // namespace Telemetry
