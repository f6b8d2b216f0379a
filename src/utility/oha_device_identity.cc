#include <regex>

#include "utility/oha_helper.h"
#include "utility/shell_token.h"
#include "utility/text_conversion.h"
#include "win32/net_join.h"

namespace {

constexpr DWORD kAzureDeviceJoin = 1;  // DSREG_DEVICE_JOIN

const char16_t* JoinTypeText(NETSETUP_JOIN_STATUS status) {
  switch (status) {
    case NetSetupUnjoined:
      return u"unjoined";
    case NetSetupWorkgroupName:
      return u"workgroup";
    case NetSetupDomainName:
      return u"AD";
    default:
      return u"none";
  }
}

}  // namespace

DomainJoinState OHAHelper::GetDomainJoinState() {
  DomainJoinState state;
  PDSREG_JOIN_INFO azure = nullptr;
  const HRESULT azureResult = NetGetAadJoinInformation(nullptr, &azure);
  LPWSTR name = nullptr;
  NETSETUP_JOIN_STATUS status = NetSetupUnknownStatus;
  if (NetGetJoinInformation(nullptr, &name, &status) == NERR_Success) {
    if (name) state.name = name;
  } else {
    status = NetSetupUnknownStatus;
  }
  if (name) NetApiBufferFree(name);
  state.type = JoinTypeText(status);
  if (SUCCEEDED(azureResult) && azure && azure->joinType == kAzureDeviceJoin &&
      (state.type == u"AD" || state.type == u"workgroup"))
    state.aadJoined = true;
  if (azure) NetFreeAadJoinInformation(azure);
  return state;
}

HANDLE OHAHelper::GetSessionExplorerToken() {
  OvnSecurityTokenApiWrapper api;
  return OrvaneUtility::FindSessionShellToken(api, OrvaneUtility::kAnySession).release();
}

bool OHAHelper::IsGuid(const std::string& text) {
  static const std::regex kGuid("^[{]?[0-9a-fA-F]{8}-([0-9a-fA-F]{4}-){3}[0-9a-fA-F]{12}[}]?$", std::regex::ECMAScript);
  return !text.empty() && std::regex_match(text, kGuid);
}

bool OHAHelper::IsGuidW(const char16_t* text) {
  return text && IsGuid(NarrowByLowByte(std::u16string(text)));
}

std::vector<std::u16string> OHAHelper::GetDeviceManagementMetadataNames() {
  return {u"ClientCapabilities",
          u"CountryCode",
          u"OSVersion",
          u"PlatformType",
          u"ClientVersion",
          u"ClientDeviceGUID",
          u"DeviceModel",
          u"ProcessorArchitecture",
          u"TimeZone",
          u"LanguageCode",
          u"DeviceManagementStatus",
          u"DeviceManagementMetadata",
          u"LastTelemetryUpdate"};
}
