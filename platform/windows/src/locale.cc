#include "win32/locale.h"

#include <array>
#include <string>

#include "identity_facts.h"
#include "wide_text.h"

namespace {

// The languages the machine can name, with their identifiers: the user's own is always among them.
struct Language {
  LANGID id;
  const char16_t* name;
};
constexpr std::array<Language, 12> kLanguages = {{
    {0x0409, u"en-US"},
    {0x0809, u"en-GB"},
    {0x0407, u"de-DE"},
    {0x0807, u"de-CH"},
    {0x040C, u"fr-FR"},
    {0x0410, u"it-IT"},
    {0x0C0A, u"es-ES"},
    {0x0411, u"ja-JP"},
    {0x0804, u"zh-CN"},
    {0x0413, u"nl-NL"},
    {0x0416, u"pt-BR"},
    {0x0419, u"ru-RU"},
}};
// A language the table does not know is given this identifier and answers with the user's own name.
constexpr LANGID kCustomLanguage = 0x0C00;  // LOCALE_CUSTOM_DEFAULT

// A nation is its two letters packed into a number, so that any ISO code has an identifier.
GEOID GeoIdOf(const std::u16string& nation) {
  if (nation.size() != 2) return GEOID_NOT_AVAILABLE;
  return static_cast<GEOID>((nation[0] << 8) | nation[1]);
}

int CopyOut(const std::u16string& text, LPWSTR data, int size) {
  const int needed = static_cast<int>(text.size() + 1);
  if (size == 0) return needed;
  if (!data || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  win32::text::CopyTerminated(text, data, static_cast<size_t>(size));
  return needed;
}

}  // namespace

extern "C" {

GEOID GetUserGeoID(GEOCLASS geoClass) {
  if (geoClass != GEOCLASS_NATION) return GEOID_NOT_AVAILABLE;
  return GeoIdOf(win32::detail::UserLocale().nation);
}

int GetGeoInfoW(GEOID location, GEOTYPE geoType, LPWSTR data, int size, LANGID) {
  const std::u16string nation = win32::detail::UserLocale().nation;
  if (geoType != GEO_ISO2 || location == GEOID_NOT_AVAILABLE || location != GeoIdOf(nation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyOut(nation, data, size);
}

LANGID GetUserDefaultUILanguage() {
  const std::u16string language = win32::detail::UserLocale().language;
  for (const Language& known : kLanguages)
    if (language == known.name) return known.id;
  return kCustomLanguage;
}

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  if (type != LOCALE_SNAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto language = static_cast<LANGID>(locale & 0xFFFF);
  if (language == kCustomLanguage) return CopyOut(win32::detail::UserLocale().language, data, size);
  for (const Language& known : kLanguages)
    if (known.id == language) return CopyOut(known.name, data, size);
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

}  // extern "C"
