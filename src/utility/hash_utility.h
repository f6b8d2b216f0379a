#pragma once
// The SHA-256 digest of a narrow text, as the library's identifiers use it.

#include <string>

namespace OrvaneUtility::HashUtility {

// 64 lower-case hexadecimal digits over all bytes of text (embedded zeros included); empty when hashing failed.
std::string calculateSha256HashString(const std::string& text);

}  // namespace OrvaneUtility::HashUtility
