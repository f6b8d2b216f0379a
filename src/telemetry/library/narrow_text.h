#pragma once
// Wide (UTF-16) texts as the narrow texts that telemetry reports: in the machine's ANSI code page for names read from
// the system, in UTF-8 for the client identifier.

#include <string>
#include <string_view>

namespace Telemetry {

std::string AnsiText(std::u16string_view text);
std::string Utf8Text(std::u16string_view text);

}  // namespace Telemetry
