#pragma once
// SIDs in their binary form (revision, count, six authority bytes, 32-bit sub-authorities) and as "S-1-..." text.
// Private to the stand-in.

#include <optional>
#include <string>
#include <vector>

#include "win32/security.h"

namespace win32::detail {

inline constexpr BYTE kSidRevision = 1;
inline constexpr BYTE kMaxSubAuthorities = 15;

std::optional<std::vector<BYTE>> SidBytesFromText(std::u16string_view text);
std::u16string SidText(PSID sid);  // empty for an invalid SID
size_t SidLength(PSID sid);        // 0 for an invalid SID
// A copy in memory that LocalFree releases.
PSID AllocateSidCopy(const std::vector<BYTE>& bytes);

}  // namespace win32::detail
