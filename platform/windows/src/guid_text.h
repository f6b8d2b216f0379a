#pragma once
// GUIDs as text in their registry form, {1886a7bd-0b15-4cc2-bbff-f5f01e9ae103} (lower case here).

#include <optional>
#include <string>

#include "win32/types.h"

namespace win32::detail {

std::string GuidText(const GUID& guid);
std::optional<GUID> ParseGuid(const std::string& text);

}  // namespace win32::detail
