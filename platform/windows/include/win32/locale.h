#pragma once
// The user's nation and interface language, from the Linux locale (LC_ALL, LC_MESSAGES, LANG: "de_CH.UTF-8" is the
// nation CH and the language de-CH) unless a test sets them.

#include "win32/types.h"

using LANGID = WORD;
using LCID = DWORD;
using GEOID = LONG;
using GEOTYPE = DWORD;
using GEOCLASS = DWORD;
using LCTYPE = DWORD;

inline constexpr GEOCLASS GEOCLASS_NATION = 16;
inline constexpr GEOTYPE GEO_ISO2 = 4;
inline constexpr GEOID GEOID_NOT_AVAILABLE = -1;
inline constexpr LCTYPE LOCALE_SNAME = 0x5C;
inline constexpr WORD SORT_DEFAULT = 0;
constexpr LCID MAKELCID(LANGID language, WORD sort) {
  return (static_cast<DWORD>(sort) << 16) | language;
}

extern "C" {
VDQX_PLATFORM_API GEOID GetUserGeoID(GEOCLASS geoClass);
// A size of 0 asks for the size needed (terminator included).
VDQX_PLATFORM_API int GetGeoInfoW(GEOID location, GEOTYPE geoType, LPWSTR data, int size, LANGID language);
VDQX_PLATFORM_API LANGID GetUserDefaultUILanguage();
VDQX_PLATFORM_API int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
}
