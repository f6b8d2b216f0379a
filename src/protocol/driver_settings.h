#pragma once
// The driver's settings: read once at open from the engine profile into the session context, with the bitmap-cache
// limits that follow from them and the DPI handling of the registry policies.

#include <cstdint>

struct QxSessionContext;

// Reads every profile setting into the session (sizing the cache right after "WindowsCache"); answers 0.
uint32_t ReadDriverSettings(QxSessionContext& session);

// Sets cachePowerLimit, handlePowerLimit, maxObjectSizeLimit and chunkPower from "Qx2CachePower", or from the
// desktop's size when that is 0, lowered until the engine can give that much memory. Ends the session when even
// the smallest cache cannot be had.
void InitCacheSizeFromSettings(QxSessionContext& session);

// The DPI readers, tried in this order by DriverOpen until one finds a value; each sets dpiHandling when it does.
bool ReadDpiPolicy(QxSessionContext& session);
// The configuration service's "enable_DPI" attribute, when the service is installed and its feature is on; the
// answer decides (false turns DPI handling off).
bool ReadDpiIniSetting(QxSessionContext& session);
void ReadDpiUserSetting(QxSessionContext& session);
