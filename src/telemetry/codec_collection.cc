#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "telemetry/library/narrow_text.h"
#include "telemetry/telemetry.h"
#include "trace/trace.h"
#include "win32/registry.h"

namespace ovn::gfx::telemetry {

namespace {

constexpr const char* kCollectCodecs = "ovn::gfx::telemetry::Telemetry::CollectCodecs";
constexpr const char16_t* kDecoderCapsKey =
    u"SOFTWARE\\Orvane\\YRA Client\\Engine\\Configuration\\Advanced\\Modules\\GfxRender\\DecoderCaps";
constexpr const char16_t* kFramePerSecond = u"FramePerSecond";
constexpr const char16_t* kSupported = u"Supported";
constexpr DWORD kSupportedValue = 1;

// The names of a key's subkeys in enumeration order; an enumeration error ends the list there.
std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD index = 0;; ++index) {
    char16_t name[kRegistryMaxKeyNameLength + 1] = {};
    DWORD length = kRegistryMaxKeyNameLength + 1;
    const LSTATUS status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS)) break;
    if (status != static_cast<LSTATUS>(ERROR_SUCCESS)) {
      DVQ_TRACE(DVQ_ERROR, "%s subkey enumeration failed (%d)", kCollectCodecs, status);
      break;
    }
    names.emplace_back(name, length);
  }
  return names;
}

void CollectFormat(ITelemetryCollector& collector, const std::u16string& path, const std::u16string& codec,
                   const std::u16string& format) {
  const win32::RegistryKey key = win32::RegistryKey::Open(HKEY_CURRENT_USER, path, KEY_READ);
  if (!key) return;
  const std::optional<DWORD> fps = win32::ReadRegistryDword(key.get(), nullptr, kFramePerSecond);
  const std::optional<DWORD> supported = win32::ReadRegistryDword(key.get(), nullptr, kSupported);
  if (!fps || !supported) {
    DVQ_TRACE(DVQ_ERROR, "%s leaves out an entry without its values", kCollectCodecs);
    return;
  }
  if (*supported != kSupportedValue) return;
  try {
    collector.AddCodecData(::Telemetry::AnsiText(codec), ::Telemetry::AnsiText(format), *fps);
  } catch (const std::invalid_argument& refused) {
    DVQ_TRACE(DVQ_ERROR, "%s leaves out an entry: %s", kCollectCodecs, refused.what());
  }
}

}  // namespace

void Telemetry::CollectCodecs(ITelemetryCollector* collector) {
  if (!collector) throw std::invalid_argument(std::string(kCollectCodecs) + " invalid collector!");
  const win32::RegistryKey base = win32::RegistryKey::Open(HKEY_CURRENT_USER, kDecoderCapsKey, KEY_READ);
  if (!base) {
    // Without results the probe never ran: the event goes out without codecs.
    if (base.status() != static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)) {
      throw std::runtime_error(std::string(kCollectCodecs) + " registry error " + std::to_string(base.status()));
    }
    return;
  }
  for (const std::u16string& adapter : SubkeyNames(base.get())) {
    const std::u16string adapterPath = std::u16string(kDecoderCapsKey) + u"\\" + adapter;
    const win32::RegistryKey adapterKey = win32::RegistryKey::Open(HKEY_CURRENT_USER, adapterPath, KEY_READ);
    if (!adapterKey) continue;
    for (const std::u16string& codec : SubkeyNames(adapterKey.get())) {
      const std::u16string codecPath = adapterPath + u"\\" + codec;
      const win32::RegistryKey codecKey = win32::RegistryKey::Open(HKEY_CURRENT_USER, codecPath, KEY_READ);
      if (!codecKey) continue;
      for (const std::u16string& format : SubkeyNames(codecKey.get())) {
        CollectFormat(*collector, codecPath + u"\\" + format, codec, format);
      }
    }
  }
}

}  // namespace ovn::gfx::telemetry
