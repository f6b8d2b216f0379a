#pragma once
// One self-service store account ("site") as its registry key keeps it, and the table that maps each field to its
// value and default.

#include <array>
#include <string>

struct StoreSiteInfo {
  std::u16string storeUrl;
  bool isCloudAccount = false;
  bool isCustomPortal = false;
  bool isEnabledByAdmin = false;
  std::u16string serviceRecordId;
  std::u16string configUrl;
  std::u16string userName;
  std::u16string analyticsStoreUrl;
  std::u16string inactivityTimeoutInMinutes;
  std::u16string publishedAppsCount;
  std::u16string glasswayPolicyUrl;
  std::u16string qrbPolicyUrl;
  std::u16string qrbPolicyUrlSecure;
  std::u16string connectionLeaseEnabled;
  std::u16string leaseSyncTriggerCount;
  std::u16string leaseSyncFailuresCount;
  std::u16string storeGuid;
  std::u16string userGuid;
  std::u16string userOid;
  std::u16string leasableAppsCount;
  std::u16string leasableDesktopsCount;
  std::u16string leaseSyncLastSuccessTime;
  bool isPrimary = false;
  std::u16string type;
  std::u16string gatewayUrl;
  std::u16string isStoreLoggedOut;
  std::u16string onlineStatus;
  std::u16string customerId;
  std::u16string leaseSyncExceptionCode;
  std::u16string leaseSyncExceptionMessage;
  std::u16string lastLoginTime;
};

// A text field of the record, read from one value with a default.
struct StoreSiteTextField {
  const char16_t* valueName;
  std::u16string StoreSiteInfo::*field;
  const char16_t* defaultValue;
};
// A flag of the record: set when the value equals the text, ignoring case.
struct StoreSiteFlagField {
  const char16_t* valueName;
  bool StoreSiteInfo::*field;
  const char16_t* setWhen;
};

inline constexpr std::array<StoreSiteTextField, 27> kStoreSiteTextFields = {{
    {u"storeUrl", &StoreSiteInfo::storeUrl, u""},
    {u"serviceRecordId", &StoreSiteInfo::serviceRecordId, u""},
    {u"configUrl", &StoreSiteInfo::configUrl, u""},
    {u"userName", &StoreSiteInfo::userName, u""},
    {u"analyticsStoreUrl", &StoreSiteInfo::analyticsStoreUrl, u""},
    {u"inactivityTimeoutInMinutes", &StoreSiteInfo::inactivityTimeoutInMinutes, u""},
    {u"publishedAppsCount", &StoreSiteInfo::publishedAppsCount, u""},
    {u"GlasswayPolicyUrl", &StoreSiteInfo::glasswayPolicyUrl, u""},
    {u"qrbPolicyUrl", &StoreSiteInfo::qrbPolicyUrl, u""},
    {u"qrbPolicyUrlSecure", &StoreSiteInfo::qrbPolicyUrlSecure, u""},
    {u"connectionLeaseEnabled", &StoreSiteInfo::connectionLeaseEnabled, u"NA"},
    {u"leaseSyncTriggerCount", &StoreSiteInfo::leaseSyncTriggerCount, u"0"},
    {u"leaseSyncFailuresCount", &StoreSiteInfo::leaseSyncFailuresCount, u"0"},
    {u"storeGuid", &StoreSiteInfo::storeGuid, u""},
    {u"userGuid", &StoreSiteInfo::userGuid, u""},
    {u"userOid", &StoreSiteInfo::userOid, u""},
    {u"leasableAppsCount", &StoreSiteInfo::leasableAppsCount, u""},
    {u"leasableDesktopsCount", &StoreSiteInfo::leasableDesktopsCount, u""},
    {u"leaseSyncLastSuccessTime", &StoreSiteInfo::leaseSyncLastSuccessTime, u"0"},
    {u"type", &StoreSiteInfo::type, u""},
    {u"gatewayUrl", &StoreSiteInfo::gatewayUrl, u""},
    {u"isStoreLoggedOut", &StoreSiteInfo::isStoreLoggedOut, u""},
    {u"OnlineStatus", &StoreSiteInfo::onlineStatus, u"Pending"},
    {u"customerId", &StoreSiteInfo::customerId, u"NA"},
    {u"leaseSyncExceptionCode", &StoreSiteInfo::leaseSyncExceptionCode, u"0"},
    {u"leaseSyncExceptionMessage", &StoreSiteInfo::leaseSyncExceptionMessage, u"NA"},
    {u"lastLoginTime", &StoreSiteInfo::lastLoginTime, u"0"},
}};

inline constexpr std::array<StoreSiteFlagField, 4> kStoreSiteFlagFields = {{
    {u"cloudAccount", &StoreSiteInfo::isCloudAccount, u"True"},
    {u"type", &StoreSiteInfo::isCustomPortal, u"CustomPortal"},
    {u"enabledByAdmin", &StoreSiteInfo::isEnabledByAdmin, u"True"},
    {u"IsPrimary", &StoreSiteInfo::isPrimary, u"True"},
}};
