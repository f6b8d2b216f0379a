/*
 * Stores settings by section and key, from text of the form Section:Key=Value or through Set, and
 * reads them back as text, integer or boolean with a default for what is missing or unreadable.
 */
#include "engine/profile.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(ProfileTest, ReadsAssignmentsWithoutRegardToCase) {
  Profile profile;
  ASSERT_TRUE(profile.SetFromText("Quillex3.0:WindowsCache=10000"));
  ASSERT_TRUE(profile.SetFromText("Quillex3.0:Qx2IgnoreParsingErrors=1"));
  ASSERT_TRUE(profile.SetFromText("PKClient:PreferredGraphicsMode=0x3"));
  // The default differs from the stored value, so a lookup that missed because of case would show
  // as 3072.
  EXPECT_EQ(profile.Integer("quillex3.0", "windowscache", 3072), 10000);
  EXPECT_TRUE(profile.Boolean("Quillex3.0", "Qx2IgnoreParsingErrors", false));
  EXPECT_EQ(profile.Integer("PKClient", "PreferredGraphicsMode", 0), 3);
}

TEST(ProfileTest, MissingOrUnreadableValuesGiveTheDefault) {
  Profile profile;
  profile.Set("Server", "EnableOSS", "maybe");
  profile.Set("Quillex3.0", "HBCCapMB", "12MB");
  EXPECT_TRUE(profile.Boolean("Server", "EnableOSS", true));
  // Digits followed by other text do not count as 12; the whole value is rejected.
  EXPECT_EQ(profile.Integer("Quillex3.0", "HBCCapMB", 48), 48);
  EXPECT_EQ(profile.Integer("Quillex3.0", "Absent", -1), -1);
}

TEST(ProfileTest, RefusesAssignmentsWithoutSectionKeyOrValueSign) {
  Profile profile;
  // In order: no section, an empty section, an empty key and no equals sign.
  for (const char* text : {"WindowsCache=1", ":WindowsCache=1", "Quillex3.0:=1", "Quillex3.0:WindowsCache"})
    EXPECT_FALSE(profile.SetFromText(text)) << text;
  EXPECT_TRUE(profile.SetFromText("Quillex3.0:Empty="));
  EXPECT_EQ(profile.Find("Quillex3.0", "Empty"), "");
}

}  // namespace
}  // namespace engine
