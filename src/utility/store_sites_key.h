#pragma once
// Where the self-service store client keeps its sites, and the walk over them that the store operations share.

#include <optional>
#include <string>
#include <vector>

#include "win32/registry.h"

namespace OrvaneUtility {

inline constexpr const char16_t* kStoreClientKey = u"Software\\Orvane\\Brimble";
inline constexpr const char16_t* kSitesKey = u"Software\\Orvane\\Brimble\\Sites";

// The names of the site keys under an open sites key, in enumeration order; an index that fails is skipped.
std::vector<std::u16string> EnumerateSiteNames(HKEY sites);
std::u16string SiteKeyPath(const std::u16string& siteName);

// A string value of an open key, read into MAX_PATH characters; nothing when missing or too long.
std::optional<std::u16string> ReadKeyString(HKEY key, const char16_t* valueName);

}  // namespace OrvaneUtility
