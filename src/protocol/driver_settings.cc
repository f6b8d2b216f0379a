/*
 * Fills the session context with the driver's settings and works out the bitmap-cache limits.
 * ReadDriverSettings pulls each value through session.engine, which must be set beforehand, and
 * sizes the cache on the way. That step takes the cache power from the profile or, failing that,
 * from the desktop's size, and then probes the allocator for what it can really give. The DPI
 * readers stand apart: they go to the registry or the configuration service and touch only
 * dpiHandling, leaving it alone when they find nothing.
 */
#include "protocol/driver_settings.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>

#include "base/byte_reader.h"
#include "base/checked.h"
#include "protocol/engine_services.h"
#include "protocol/session_context.h"
#include "trace/trace.h"
#include "utility/config_service_client.h"
#include "win32/registry.h"
#include "win32/version.h"

namespace {

constexpr char kQuillex[] = "Quillex3.0";
constexpr char kServer[] = "Server";
constexpr char kPkClient[] = "PKClient";

constexpr int32_t kWindowsCacheDefaultKb = 3072;
constexpr int32_t kWindowsCacheMaxKb = 8192;
constexpr uint32_t kKilobyte = 1024;
constexpr uint32_t kMegabyteShift = 20;

// Cache sizes are powers of two: 19 is 512 KB, 22 is 4 MB and 25 is 32 MB. No power goes above 25,
// so 1u << power fits 32 bits.
constexpr uint32_t kMinCachePower = 19;
constexpr uint32_t kMaxCachePower = 25;
constexpr uint32_t kDesktopCachePower = 22;
constexpr uint32_t kLargeHandlePowerAbove = 21;
constexpr uint32_t kSmallHandlePower = 14;
constexpr uint32_t kLargeHandlePower = 15;
constexpr uint32_t kObjectsPerCache = 12;
constexpr uint32_t kObjectSizeMargin = 2048;
constexpr uint32_t kChunkPower = 30;
constexpr uint32_t kProbeMarginLimit = 1'000'000;

// The engine's display information (query class 23).
constexpr uint32_t kDisplayInformationClass = 23;
constexpr size_t kDisplayInformationSize = 56;
constexpr size_t kDesktopWidthAt = 16;
constexpr size_t kDesktopHeightAt = 20;
constexpr size_t kSessionColourAt = 32;
constexpr size_t kEngineColourAt = 36;
constexpr uint32_t kHighestColourCode = 14;

// The desktop's bytes per pixel times 2, by the engine's colour-depth code.
uint32_t DoubledBytesPerPixel(uint32_t colourCode) {
  // Doubling keeps 4 bits per pixel, half a byte, a whole number; the caller halves the product
  // again. Codes not listed, 0 included, count as 32 bits per pixel.
  switch (colourCode) {
    case 3:  // 4 bits per pixel
      return 1;
    case 4:  // 8
      return 2;
    case 5:  // 15
    case 6:  // 16
      return 4;
    case 7:   // 24
    case 14:  // 24
      return 6;
    default:  // 32
      return 8;
  }
}

uint32_t ValidColourCode(uint32_t code) {
  return code >= 1 && code <= kHighestColourCode ? code : 0;
}

// The cache the desktop wants: a quarter more than its pixels. Products that do not fit 32 bits saturate, so a vast
// desktop asks for the largest cache instead of a wrapped small one.
uint32_t DesktopCachePower(QxSessionContext& session) {
  std::array<uint8_t, kDisplayInformationSize> info{};
  // A refused query clears the buffer, so width and height read as 0, the need is 0 and the power
  // stays at 22.
  if (!session.engine->QueryInformation(kDisplayInformationClass, info)) info.fill(0);
  base::ByteReader reader(info);
  uint32_t width = 0, height = 0, sessionCode = 0, engineCode = 0;
  reader.Seek(kDesktopWidthAt);
  reader.ReadU32(width);
  reader.ReadU32(height);
  reader.Seek(kSessionColourAt);
  reader.ReadU32(sessionCode);
  reader.ReadU32(engineCode);
  // Each Seek serves two reads, so the second field of a pair must lie directly behind the first.
  static_assert(kDesktopHeightAt == kDesktopWidthAt + 4 && kEngineColourAt == kSessionColourAt + 4);
  session.engineColourCode = ValidColourCode(engineCode);
  session.sessionColourCode = ValidColourCode(sessionCode);

  // For 1920 x 1080 at 32 bits, doubled is 16588800, bytes 8294400 and need 10368000. 2^23 is
  // 8388608 and too small, so the loop below stops at power 24.
  const uint32_t doubled = base::SaturatingMul(base::SaturatingMul(width, height), DoubledBytesPerPixel(sessionCode));
  const uint32_t bytes = doubled / 2;
  const uint32_t need = base::SaturatingMul(bytes, 5u) / 4;
  uint32_t power = kDesktopCachePower;
  while (power < kMaxCachePower && (1u << power) < need) ++power;
  return power;
}

}  // namespace

void InitCacheSizeFromSettings(QxSessionContext& session) {
  QxEngineServices& engine = *session.engine;
  // Only the low byte of the setting counts, so 256 reads as 0 and takes the desktop's size. A
  // nonzero value skips DesktopCachePower, and with it the colour codes which that function stores
  // in the session.
  uint32_t power = static_cast<uint8_t>(engine.ProfileInt(kQuillex, "Qx2CachePower", 0));
  if (power == 0) power = DesktopCachePower(session);
  power = std::clamp(power, kMinCachePower, kMaxCachePower);

  // Each probe asks for more than the cache itself, by half its size but at most 1000000 bytes, so
  // that some memory is left once the cache is taken. Power 19 probes 786432 bytes, power 25
  // probes 34554432. The block is freed at once; only the power is kept.
  for (; power >= kMinCachePower; --power) {
    const uint32_t size = 1u << power;
    void* probe = engine.Allocate(size + std::min(size / 2, kProbeMarginLimit));
    if (probe) {
      engine.Free(probe);
      break;
    }
  }
  // The loop leaves power at 18 only when every probe down to 19 failed.
  if (power < kMinCachePower) {
    DVQ_TRACE(DVQ_ERROR, "InitCacheSizeFromSettings: no cache of %u bytes can be had", 1u << kMinCachePower);
    engine.EndSession();
  }
  session.cachePowerLimit = power;
  session.chunkPower = kChunkPower;
  session.handlePowerLimit = power > kLargeHandlePowerAbove ? kLargeHandlePower : kSmallHandlePower;
  // One object may take a twelfth of the cache less 2048 bytes: at power 22 that is 4194304 / 12 -
  // 2048 = 347477. The smallest power gives 41642, so the subtraction does not wrap.
  session.maxObjectSizeLimit = (1u << power) / kObjectsPerCache - kObjectSizeMargin;
}

uint32_t ReadDriverSettings(QxSessionContext& session) {
  QxEngineServices& engine = *session.engine;
  auto integer = [&](const char* section, const char* key, int32_t fallback) {
    return static_cast<uint32_t>(engine.ProfileInt(section, key, fallback));
  };
  auto flag = [&](const char* section, const char* key, bool fallback) -> uint8_t {
    return engine.ProfileBool(section, key, fallback) ? 1 : 0;
  };

  // The value is clamped while still signed: a negative setting becomes 0 here, where a cast first
  // would have made it huge. The default of 3072 gives 3145728 bytes.
  const int32_t windowsCacheKb = engine.ProfileCacheInt(kQuillex, "WindowsCache", kWindowsCacheDefaultKb);
  session.windowsCacheBytes = static_cast<uint32_t>(std::clamp(windowsCacheKb, 0, kWindowsCacheMaxKb)) * kKilobyte;
  InitCacheSizeFromSettings(session);

  session.enableOss = flag(kServer, "EnableOSS", true);
  session.ossSizePower = integer(kQuillex, "QxTotalOssSizePowerOf2", 24);
  session.stopwatchScale = integer(kQuillex, "QX2StopwatchScale", 1);
  session.enableAtomicDisplay = flag(kQuillex, "EnableAtomicDisplay", true);
  DVQ_TRACE(DVQ_INFO, "ReadDriverSettings: DeferredUpdateMode %d", flag(kPkClient, "DeferredUpdateMode", true));
  session.preferredH264Profiles = static_cast<uint16_t>(integer(kQuillex, "PreferredH264Profiles", 7));
  session.preferredLaunchMonitor = static_cast<uint8_t>(integer(kPkClient, "PreferredLaunchMonitor", 255));
  session.ignoreParsingErrors = flag(kQuillex, "Qx2IgnoreParsingErrors", false);
  session.ignoreValidationErrors = flag(kQuillex, "Qx2IgnoreValidationErrors", false);
  session.ignoreExecutionErrors = flag(kQuillex, "Qx2IgnoreExecutionErrors", false);
  // Megabytes beyond 4095 saturate rather than wrap to a small cap.
  session.hbcCapBytes = base::SaturatingMul(integer(kQuillex, "HBCCapMB", 48), 1u << kMegabyteShift);
  trace::DebugOutput(200, "==> If QX encounters validation errors, the default action will be to: %s\n",
                     session.ignoreValidationErrors ? "continue" : "terminate");
  trace::DebugOutput(200, "==> If QX encounters execution errors, the default action will be to: %s\n",
                     session.ignoreExecutionErrors ? "continue" : "terminate");
  session.enableFpsLimit = flag(kQuillex, "EnableFpsLimit", true);

  OSVERSIONINFOEXW windows10{};
  // Minor version and service pack stay 0 from the initialiser, so the three "greater or equal"
  // conditions together ask for 10.0 or later.
  windows10.dwOSVersionInfoSize = sizeof windows10;
  windows10.dwMajorVersion = 10;
  const DWORD typeMask = VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR;
  ULONGLONG conditions = 0;
  for (DWORD part : {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR})
    conditions = VerSetConditionMask(conditions, part, VER_GREATER_EQUAL);
  const bool atLeastWindows10 = VerifyVersionInfoW(&windows10, typeMask, conditions);
  // The system's version supplies only the default; a value in the profile overrides it either
  // way.
  session.convertMonoCursorToColor = flag(kQuillex, "ConvertMonoCursorToColor", atLeastWindows10);

  session.preferredGraphicsMode = integer(kPkClient, "PreferredGraphicsMode", 0);
  // A missing key leaves 0xFFFFFFFF here, the default of -1 converted to unsigned.
  session.forceFrameAckSubchannel = integer(kQuillex, "ForceFrameAckSubchannel", -1);
  return 0;
}

namespace {

constexpr DWORD kEnableDpiUnset = 2;

// The two values of a DPI key: the number "Enable_DPI" (on below 2), else the mere presence of "DpiAware" (off).
bool ReadDpiKey(QxSessionContext& session, HKEY root, const std::u16string& path) {
  const win32::RegistryKey key = win32::RegistryKey::Open(root, path, KEY_READ);
  if (!key) return false;
  // A value of 2 or more still counts as found: it turns DPI handling off and answers true, which
  // ends the caller's search. "DpiAware" is looked at only when "Enable_DPI" cannot be read.
  if (const std::optional<DWORD> enable = win32::ReadRegistryDword(key.get(), nullptr, u"Enable_DPI")) {
    session.dpiHandling = *enable < kEnableDpiUnset;
    return true;
  }
  // "DpiAware" counts by its presence alone, whatever it holds, as long as it is a word at most.
  DWORD aware = 0;
  DWORD size = sizeof aware;
  if (RegQueryValueExW(key.get(), u"DpiAware", nullptr, nullptr, reinterpret_cast<BYTE*>(&aware), &size) ==
      ERROR_SUCCESS) {
    session.dpiHandling = 0;
    return true;
  }
  return false;
}

}  // namespace

bool ReadDpiPolicy(QxSessionContext& session) {
  return ReadDpiKey(session, HKEY_LOCAL_MACHINE, u"Software\\Policies\\Orvane\\YRA Client\\DPI");
}

bool ReadDpiIniSetting(QxSessionContext& session) {
  try {
    MivoClientServiceDllApi* service = MivoClientServiceDllApi::GetInstance("");
    if (!service) return false;
    int32_t featureEnabled = 0;
    // The service's calls answer 0 for success, so the feature counts as on only when the call
    // succeeds and also sets a nonzero flag. Each early exit leaves dpiHandling as it was.
    if (service->IsOHAConfigManagerLdFeatureFlagEnabled(&featureEnabled) != 0 || featureEnabled == 0) return false;
    int32_t enabled = 0;
    if (service->GetBoolSettingAttribute("YRA Client", "DPI", "enable_DPI", &enabled) != 0) return false;
    session.dpiHandling = enabled != 0;
    return true;
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "ReadDpiIniSetting: %s", error.what());
    return false;
  }
}

// The last reader in the order, so its result is dropped: when it finds nothing, dpiHandling keeps
// the value it had.
void ReadDpiUserSetting(QxSessionContext& session) {
  ReadDpiKey(session, HKEY_CURRENT_USER, u"Software\\Orvane\\YRA Client\\DPI");
}
