#pragma once
// The older loader of the analytics library, kept for the analytics sink: one process-wide module and nine function
// pointers, guarded by one mutex. Paths are composed in 260-byte buffers; one that does not fit is not loaded.

#include <cstddef>
#include <cstdint>

#include "analytics/analytics_interface.h"

namespace Telemetry {

// The install folder into the caller's buffer (always terminated); false when there is none.
bool GetInstallFolderLegacy(char* buffer, size_t size);
// With useFolder and a non-empty folder, the three places inside it; otherwise the install folder's
// Pelorin\AnalyticsInterface.dll. True when a library loaded and its required functions resolved.
bool LoadAnalyticsLibraryLegacy(const char* folder, bool useFolder);
bool ResolveLegacyEntryPoints();
// 0 when the function is not resolved.
int32_t LegacyLogEventWithProperties(const char* type, const char* name, const char* label, uint32_t value,
                                     const OvnAnalyticsPair* properties, uint32_t propertyCount, bool standard);

}  // namespace Telemetry
