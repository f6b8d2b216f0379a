#pragma once
// Names that a caller (or stored data) supplies and that become one element of a key or folder path: they may not
// climb out of it or reach into another.

#include <string>

namespace OrvaneUtility {

// Not empty, not "." or "..", and without a separator or a terminator inside.
bool IsPlainKeyName(const std::u16string& name);

}  // namespace OrvaneUtility
