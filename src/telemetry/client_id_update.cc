// The client identifier for the events, from the utility library's device information.

#include <array>
#include <exception>

#include "telemetry/client_id_store.h"
#include "telemetry/library/narrow_text.h"
#include "telemetry/vdqx_telemetry.h"
#include "trace/trace.h"
#include "utility/device_utility_functions.h"

namespace {

constexpr size_t kClientIdCharacters = 260;

}  // namespace

std::string VdqxTelemetry::GetClientIdUtf8() {
  try {
    std::array<char16_t, kClientIdCharacters> identifier{};
    OrvaneUtility::DeviceUtilityFunctions().GetClientId(identifier.data(), static_cast<int32_t>(identifier.size()));
    identifier.back() = u'\0';
    return Telemetry::Utf8Text(std::u16string_view(identifier.data()));
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "VdqxTelemetry::GetClientIdUtf8 failed: %s", error.what());
    return {};
  }
}

void VdqxTelemetry::UpdateTelemetryClientID() {
  const std::string identifier = GetClientIdUtf8();
  // The identifier names the machine's user: only its length is traced.
  DVQ_TRACE(DVQ_INFO, "VdqxTelemetry::UpdateTelemetryClientID: identifier of %zu bytes", identifier.size());
  ovn::gfx::telemetry::SetClientId(identifier);
}
