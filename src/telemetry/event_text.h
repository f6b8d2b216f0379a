#pragma once
// The text forms of the graphics event's values: numbers, booleans, quoted texts, objects "{ a, b }" and lists
// "[ a, b ]" (an empty list is "[  ]"). Texts are escaped as JSON requires, so that no name can break the record.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/telemetry_collector.h"

namespace ovn::gfx::telemetry {

std::string QuotedText(std::string_view text);

void PrintMonitorData(std::ostream& out, const MonitorData& monitor);
void PrintCodecData(std::ostream& out, const CodecData& codec);
void PrintColorSpaceData(std::ostream& out, const ColorSpaceData& colorSpace);

std::string MonitorListText(const std::vector<MonitorData>& monitors);
std::string CodecListText(const std::vector<CodecData>& codecs);

}  // namespace ovn::gfx::telemetry
