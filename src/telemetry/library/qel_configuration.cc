#include "telemetry/library/qel_configuration.h"

#include <vector>

#include "telemetry/library/narrow_text.h"
#include "telemetry/library/telemetry_build_settings.h"
#include "trace/trace.h"
#include "win32/files.h"
#include "win32/registry.h"

namespace Telemetry::QEL {

namespace {

constexpr const char* kApplicationId = "Orvane.HaldenApp.Win.Prod";
constexpr const char* kPlatform = "Windows";
constexpr const char* kProduct = "Orvane.HaldenApp";
constexpr const char* kEndpointScheme = "https://";
constexpr const char* kEndpointPath = "/telemetry/Orvane.HaldenApp.Win.Prod/";
constexpr const char* kDiscoveryFileName = "qelDiscovery.txt";

constexpr const char16_t* kClientIdKey = u"SOFTWARE\\WOW6432Node\\Orvane\\Brimble";
constexpr const char16_t* kClientIdValue = u"Guid";
constexpr const char* kDefaultClientId = "00000000-0000-0000-0000-000000000000";
constexpr const char16_t* kVersionKey =
    u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvaneWendlowPackWeb";
constexpr const char16_t* kVersionValue = u"DisplayVersion";
constexpr const char* kDefaultVersion = "00.0.0";

// A text value under HKLM, unexpanded, as ANSI text; the default when it cannot be read as a text.
std::string MachineText(const char16_t* subKey, const char16_t* value, const char* defaultText) {
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  DWORD bytes = 0;
  LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, subKey, value, flags, nullptr, nullptr, &bytes);
  if (status != static_cast<LSTATUS>(ERROR_SUCCESS) || bytes < sizeof(char16_t)) {
    if (status != static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND) && status != static_cast<LSTATUS>(ERROR_SUCCESS)) {
      DVQ_TRACE(DVQ_ERROR, "Telemetry::QEL::Configuration registry read failed (%d); using the default", status);
    }
    return defaultText;
  }
  std::vector<char16_t> text(bytes / sizeof(char16_t) + 1, u'\0');
  status = RegGetValueW(HKEY_LOCAL_MACHINE, subKey, value, flags, nullptr, text.data(), &bytes);
  if (status != static_cast<LSTATUS>(ERROR_SUCCESS)) return defaultText;
  return AnsiText(std::u16string(text.data()));
}

std::string DiscoveryFile() {
  char16_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return {};
  std::string path = AnsiText(std::u16string(folder, length));
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + kDiscoveryFileName;
}

}  // namespace

Configuration BuildServiceConfiguration() {
  return Configuration{.applicationId = kApplicationId,
                       .platform = kPlatform,
                       .clientId = MachineText(kClientIdKey, kClientIdValue, kDefaultClientId),
                       .key = kTelemetryAnalyticsKey,
                       .discoveryFile = DiscoveryFile(),
                       .endpoint = std::string(kEndpointScheme) + kTelemetryServiceHost + kEndpointPath,
                       .product = kProduct,
                       .version = MachineText(kVersionKey, kVersionValue, kDefaultVersion)};
}

const Configuration& ServiceConfiguration() {
  static const Configuration configuration = [] {
    try {
      return BuildServiceConfiguration();
    } catch (...) {
      // Only allocation can fail here; telemetry then goes out with what the build fixes.
      return Configuration{.applicationId = kApplicationId,
                           .platform = kPlatform,
                           .clientId = kDefaultClientId,
                           .key = kTelemetryAnalyticsKey,
                           .discoveryFile = {},
                           .endpoint = {},
                           .product = kProduct,
                           .version = kDefaultVersion};
    }
  }();
  return configuration;
}

}  // namespace Telemetry::QEL
