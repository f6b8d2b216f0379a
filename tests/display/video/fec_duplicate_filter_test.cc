#include "display/video/fec_duplicate_filter.h"

#include <gtest/gtest.h>

#include "display/metrics.h"

namespace {

using ovn::gfx::FecIsDuplicate;
using ovn::gfx::Metrics;

TEST(FecDuplicateFilterTest, TheSecondCopyOfAPacketIsADuplicate) {
  ovn::gfx::SetFecMode(false);
  EXPECT_FALSE(FecIsDuplicate(10, 101));
  EXPECT_TRUE(FecIsDuplicate(10, 101));
  EXPECT_FALSE(FecIsDuplicate(11, 101));
}

TEST(FecDuplicateFilterTest, AGapIsCountedAsLostPackets) {
  ovn::gfx::SetFecMode(false);
  EXPECT_FALSE(FecIsDuplicate(10, 102));
  const uint32_t lostBefore = Metrics().unreliableB.load();
  EXPECT_FALSE(FecIsDuplicate(13, 102));
  EXPECT_EQ(Metrics().unreliableB.load() - lostBefore, 2u);  // 11 and 12
}

TEST(FecDuplicateFilterTest, ANewStreamStartsAfresh) {
  ovn::gfx::SetFecMode(false);
  EXPECT_FALSE(FecIsDuplicate(7, 103));
  EXPECT_FALSE(FecIsDuplicate(7, 104));
  EXPECT_TRUE(FecIsDuplicate(7, 104));
}

TEST(FecDuplicateFilterTest, WithErrorCorrectionAPacketWithoutItsCopyIsCountedLost) {
  ovn::gfx::SetFecMode(true);
  EXPECT_FALSE(FecIsDuplicate(20, 105));
  EXPECT_TRUE(FecIsDuplicate(20, 105));
  const uint32_t lostBefore = Metrics().unreliableB.load();
  EXPECT_FALSE(FecIsDuplicate(21, 105));
  EXPECT_EQ(Metrics().unreliableB.load(), lostBefore);
  EXPECT_FALSE(FecIsDuplicate(22, 105));  // 21 came alone
  EXPECT_EQ(Metrics().unreliableB.load() - lostBefore, 1u);
  ovn::gfx::SetFecMode(false);
}

}  // namespace
