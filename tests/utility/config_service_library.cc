// A configuration service for the tests. Every entry point answers its own number (100 + its place in the table),
// so a test can tell which one a forwarder reached; the DPI attribute is held and answered as false.

#include <cstdint>
#include <cstring>

#define ENTRY extern "C" __attribute__((visibility("default"))) int32_t

namespace {
constexpr int32_t kEntryBase = 100;
}

ENTRY MivoDll_Init() {
  return kEntryBase + 0;
}
ENTRY MivoDll_IsCommonMivoLibraryFlowEnabled(void*) {
  return kEntryBase + 1;
}
// The feature is on: the answer is 0 and the flag is set.
ENTRY MivoDll_IsOHAConfigManagerLdFeatureFlagEnabled(int32_t* enabled) {
  if (enabled) *enabled = 1;
  return 0;
}
ENTRY MivoDll_IsAnalyticsEnabled(int32_t, void*) {
  return kEntryBase + 3;
}
ENTRY MivoDll_GetFeatureFlagBool(const void*, int32_t, void*) {
  return kEntryBase + 4;
}
ENTRY MivoDll_GetBoolSetting(const void*, const void*, void*) {
  return kEntryBase + 5;
}
// Holds "enable_DPI" of "DPI" in "YRA Client", set to false; anything else is not held.
ENTRY MivoDll_GetBoolSettingAttribute(const char* section, const char* setting, const char* attribute, int32_t* value) {
  const bool held = section && setting && attribute && std::strcmp(section, "YRA Client") == 0 &&
                    std::strcmp(setting, "DPI") == 0 && std::strcmp(attribute, "enable_DPI") == 0;
  if (!held || !value) return 1;
  *value = 0;
  return 0;
}
ENTRY MivoDll_GetIntSetting(const void*, const void*, void*) {
  return kEntryBase + 7;
}
ENTRY MivoDll_GetIntSettingAttribute(const void*, const void*, const void*, void*) {
  return kEntryBase + 8;
}
ENTRY MivoDll_GetStringSetting(const void*, const void*, void*, int32_t) {
  return kEntryBase + 9;
}
ENTRY MivoDll_GetStringSettingAttribute(const void*, const void*, const void*, void*, int32_t) {
  return kEntryBase + 10;
}
ENTRY MivoDll_GetJsonSetting(const void*, const void*, void*, void*) {
  return kEntryBase + 11;
}
ENTRY MivoDll_GetJsonSettingAttribute(const void*, const void*, const void*, void*, void*) {
  return kEntryBase + 12;
}
ENTRY MivoDll_GetAnySettingByPath(const void*, void*, void*, int32_t capacity) {
  return kEntryBase + 13 + capacity;
}
ENTRY MivoDll_VerifyCertChainV2(const void*, void*) {
  return kEntryBase + 14;
}
ENTRY MivoDll_AddHybridConfiguration(const void*, const void*, int32_t, int32_t, void*, int32_t, void*) {
  return kEntryBase + 15;
}
ENTRY MivoDll_RemoveConfiguration(void*) {
  return kEntryBase + 16;
}
#ifndef VDQX_TEST_WITHOUT_CLOSE_HANDLE
ENTRY MivoDll_CloseHandle(void*) {
  return kEntryBase + 17;
}
#endif
