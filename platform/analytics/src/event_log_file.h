#pragma once
// The file that stands in for the telemetry service: analytics.jsonl in the machine's folder, one JSON object a line.
// Lines are appended whole, so that several processes of one machine can write it at once.

#include <nlohmann/json.hpp>

namespace analytics {

// Appends the line; false when the file cannot be opened or written in full.
bool AppendEventLine(const nlohmann::json& line);

}  // namespace analytics
