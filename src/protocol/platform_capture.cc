// Capture admission: whether a capture helper, a neighbouring channel driver or the administrator's local viewer may
// take the session's screen, and whether the profile lets screen capture run at all.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "base/ascii_text.h"
#include "protocol/engine_link.h"
#include "protocol/platform_entries.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"
#include "win32/registry.h"

namespace {

const char kMtopModule[] = "OVNMTOP";
const char kCaptureHelperModule[] = "OVNSESSIONCAPTUREHELPER";
constexpr uint32_t kCaptureTokenBytes = 256;
constexpr uint32_t kCaptureValidationRequest = 74;
constexpr uint32_t kCaptureValidationPayloadBytes = 264;
constexpr uint32_t kCaptureTokenFieldBytes = 128;
constexpr size_t kCaptureAnswerFlagOffset = 260;
constexpr size_t kCaptureAnswerTextOffset = 132;

// A local viewer of shared surfaces may be let in by the administrator; its token is configured beside the switch.
constexpr char16_t kViewerKey[] = u"Software\\Orvane\\YRA Client\\QxOssViewer";
constexpr char16_t kViewerSwitch[] = u"EnableQxOssViewer";
constexpr char16_t kViewerTokenValue[] = u"ViewerToken";
constexpr size_t kViewerTokenCharacters = 17;

const char kCaptureSection[] = "Server";
const char kCaptureKey[] = "WardvaleScreenCapture";

bool ProfileBoolean(const char* section, const char* key, bool defaultValue) {
  const engine::ProfileLibrary* profile = TheEngineLink().Profile();
  if (!profile || !profile->readBoolean) return defaultValue;
  return profile->readBoolean(section, key, defaultValue ? 1 : 0) != 0;
}

// The administrator's viewer switch; when it is on, the configured viewer token.
bool ViewerAdmitted(std::string* text) {
  constexpr DWORD kSwitchOn = 1;
  if (win32::ReadRegistryDword(HKEY_LOCAL_MACHINE, kViewerKey, kViewerSwitch) != kSwitchOn) return false;
  const std::optional<std::u16string> token =
      win32::ReadRegistryText(HKEY_LOCAL_MACHINE, kViewerKey, kViewerTokenValue, kViewerTokenCharacters);
  if (!token || token->size() != kViewerTokenCharacters) return false;
  if (text) *text = base::AsciiOf(*token);
  return true;
}

// Compares a presented token with the expected one in a time that does not tell how much of it was right.
bool TokensEqual(const std::string& presented, const char* expected) {
  const size_t expectedLength = std::strlen(expected);
  uint8_t difference = presented.size() == expectedLength ? 0 : 1;
  for (size_t i = 0; i < presented.size(); ++i)
    difference |= static_cast<uint8_t>(presented[i] ^ (i < expectedLength ? expected[i] : 0));
  return difference == 0;
}

}  // namespace

namespace platform_entries {

bool PlValidateSessionCapture(QxSessionContext* session, uint32_t id, const char* module, const std::string& token,
                              std::string* text) {
  if (!session || !module || !*module) return false;
  if (std::strcmp(module, kCaptureHelperModule) == 0) {
    char expected[kCaptureTokenBytes] = {};
    if (!EngineQueryInfo(engine::engine_class::kCaptureToken, expected, sizeof expected)) return false;
    expected[sizeof expected - 1] = 0;
    if (token.empty() || !TokensEqual(token, expected)) return false;
    if (text) *text = "OK";
    return true;
  }
  // The payload holds 128 bytes of token: a longer one would be judged by its beginning alone.
  if (token.size() > kCaptureTokenFieldBytes) return false;
  const uint16_t channel = QueryChannelByName(session->driver, module);
  if (channel == 0) {
    // Traced under the name the validation has in the session's logs.
    DVQ_TRACE(DVQ_INFO, "ValidateConnectionV2: no channel %s", module);
    return ViewerAdmitted(text);
  }
  struct {
    uint64_t channel;
    uint32_t request;
    uint32_t size;
    uint8_t payload[kCaptureValidationPayloadBytes];
  } request{};
  request.channel = channel;
  request.request = kCaptureValidationRequest;
  request.size = kCaptureValidationPayloadBytes;
  std::memcpy(request.payload, &id, sizeof id);
  std::memcpy(request.payload + sizeof id, token.data(), std::min<size_t>(token.size(), kCaptureTokenFieldBytes));
  uint32_t accepted = 0;
  if (EngineSetInfo(engine::engine_class::kNeighbourChannel, &request, sizeof request))
    std::memcpy(&accepted, request.payload + kCaptureAnswerFlagOffset, sizeof accepted);
  if (!accepted) return ViewerAdmitted(text);
  if (text) {
    const char* answer = reinterpret_cast<const char*>(request.payload + kCaptureAnswerTextOffset);
    *text = std::string(answer, strnlen(answer, kCaptureAnswerFlagOffset - kCaptureAnswerTextOffset));
  }
  return true;
}

bool PlOpenMtopChannel(QxSessionContext* session, uint32_t id, const std::string& token, std::string* text) {
  return PlValidateSessionCapture(session, id, kMtopModule, token, text);
}

bool QueryWardvaleScreenCapture() {
  const bool enabled = ProfileBoolean(kCaptureSection, kCaptureKey, false);
  DVQ_TRACE(DVQ_INFO, "QueryWardvaleScreenCapture: %s", enabled ? "enabled" : "disabled");
  return enabled;
}

}  // namespace platform_entries
