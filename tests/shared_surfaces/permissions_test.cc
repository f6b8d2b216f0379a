#include "shared_surfaces/transport/permissions.h"

#include <gtest/gtest.h>

#include "win32/security.h"
#include "win32/security_descriptor.h"

namespace GenericIpc {
namespace {

std::vector<win32::AccessEntry> EntriesOf(Permissions& permissions) {
  SECURITY_ATTRIBUTES* attributes = permissions.GetSecurityAttributes();
  EXPECT_EQ(attributes->nLength, 24u);
  EXPECT_FALSE(attributes->bInheritHandle);
  BOOL present = FALSE;
  BOOL defaulted = TRUE;
  PACL acl = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &acl, &defaulted));
  EXPECT_TRUE(present);
  EXPECT_FALSE(defaulted);
  return win32::ReadAccessEntries(acl);
}

TEST(PermissionsTest, AuthenticatedUsersAndLocalSystemAndOnRequestNetworkService) {
  const auto two = GetPermissions(false);
  ASSERT_NE(two, nullptr);
  const auto entries = EntriesOf(*two);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].sid, u"S-1-5-11");
  EXPECT_EQ(entries[0].mask, 0xC0010000u);
  EXPECT_EQ(entries[1].sid, u"S-1-5-18");
  EXPECT_EQ(entries[1].mask, 0x10000000u);

  const auto three = GetPermissions(true);
  ASSERT_NE(three, nullptr);
  const auto more = EntriesOf(*three);
  ASSERT_EQ(more.size(), 3u);
  EXPECT_EQ(more[2].sid, u"S-1-5-20");
  EXPECT_EQ(more[2].mask, 0xC0010000u);
}

}  // namespace
}  // namespace GenericIpc
