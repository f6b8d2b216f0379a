/*
 * Checks the hash used for cached objects and the table that maps a 16-bit hash back to a cache
 * handle. Handles are added under a hash, and a lookup walks those with the same hash, newest
 * first. When several match, bits from the last stored stream choose between them. The final test
 * drives the same table through the bitmap cache, where registering and purging objects keep it up
 * to date.
 */
#include <gtest/gtest.h>

#include <string>

#include "cache_fixture.h"

namespace cachetest {
namespace {

using ovn::gfx::cache::HashCacheObject;
using ovn::gfx::cache::kNoHandle;
using ovn::gfx::cache::Lookup3Hash2;
using ovn::gfx::cache::QxHandleDisambiguation;

TEST(CacheHashTest, MatchesThePublishedLookup3Vectors) {
  const auto text = Bytes("Four score and seven years ago");
  struct Case {
    uint32_t pc, pb, c, b;
  };
  const Case cases[] = {
      {0, 0, 0x17770551, 0xce7226e6},
      {0, 1, 0xe3607cae, 0xbd371de4},
      {1, 0, 0xcd628161, 0x6cbea4b3},
  };
  for (const Case& c : cases) {
    const auto hash = Lookup3Hash2(text, c.pc, c.pb);
    EXPECT_EQ(hash.c, c.c) << std::hex << c.pc << " " << c.pb;
    EXPECT_EQ(hash.b, c.b) << std::hex << c.pc << " " << c.pb;
  }
  const auto empty = Lookup3Hash2({}, 0, 0);
  EXPECT_EQ(empty.c, 0xdeadbeefu);
  EXPECT_EQ(empty.b, 0xdeadbeefu);
  // The cache's form starts pb from the golden ratio.
  EXPECT_EQ(HashCacheObject(text).c, Lookup3Hash2(text, 0, 0x9E3779B9).c);
}

TEST(HandleDisambiguationTest, OneCandidateNeedsNoBits) {
  QxHandleDisambiguation d;
  ASSERT_TRUE(d.Add(0x1234, 7));
  EXPECT_EQ(d.Disambiguate(0x1234, false), 7u);
  // An unknown hash gives no handle, even when the lookup may read bits.
  EXPECT_EQ(d.Disambiguate(0x1235, true), kNoHandle);
}

TEST(HandleDisambiguationTest, BitsChooseAmongEqualHashesNewestFirst) {
  QxHandleDisambiguation d;
  ASSERT_TRUE(d.Add(0x0042, 1));  // older
  ASSERT_TRUE(d.Add(0x0042, 2));  // newer
  // With two candidates and bit reading not allowed, the lookup gives no handle rather than
  // guessing.
  EXPECT_EQ(d.Disambiguate(0x0042, false), kNoHandle);
  const uint8_t one[] = {0x01};
  d.StoreStream(1, one);
  // The bit is an index into the newest-first chain 2, 1, so a 1 picks the older handle.
  EXPECT_EQ(d.Disambiguate(0x0042, true), 1u);
  const uint8_t zero[] = {0x00};
  d.StoreStream(1, zero);
  EXPECT_EQ(d.Disambiguate(0x0042, true), 2u);
  EXPECT_EQ(d.Disambiguate(0x0042, true), 2u);  // a bit left in the byte
}

TEST(HandleDisambiguationTest, FiveCandidatesTakeThreeBitsAndAnIndexBeyondPicksTheLast) {
  QxHandleDisambiguation d;
  for (uint16_t h = 10; h < 15; ++h) ASSERT_TRUE(d.Add(0x0777, h));  // chain order 14, 13, 12, 11, 10
  // Bits are read from the low end, three at a time, since two could not reach index 4. 0b00101011
  // gives 011 = 3, then 101 = 5, and the two bits left over are too few for another index.
  const uint8_t bits[] = {0b00101011};
  d.StoreStream(8, bits);
  EXPECT_EQ(d.Disambiguate(0x0777, true), 11u);  // index 3
  EXPECT_EQ(d.Disambiguate(0x0777, true), 10u);  // index 5: the last
  EXPECT_EQ(d.Disambiguate(0x0777, true), 14u);  // exhausted: index 0
}

TEST(HandleDisambiguationTest, HashesThatDifferInTheirTopBitsAreNeverCandidatesOfEachOther) {
  QxHandleDisambiguation d;
  ASSERT_TRUE(d.Add(0x0100, 1));
  ASSERT_TRUE(d.Add(0x4100, 2));
  // If the two hashes shared a chain as equals, this lookup without bits would find two candidates
  // and give no handle.
  EXPECT_EQ(d.Disambiguate(0x0100, false), 1u);
  EXPECT_EQ(d.Disambiguate(0x4100, false), 2u);
}

TEST(HandleDisambiguationTest, NewDataDiscardsUnreadBits) {
  QxHandleDisambiguation d;
  ASSERT_TRUE(d.Add(5, 1));
  ASSERT_TRUE(d.Add(5, 2));
  const uint8_t ones[] = {0xFF};
  d.StoreStream(8, ones);
  EXPECT_EQ(d.Disambiguate(5, true), 1u);
  const uint8_t zeros[] = {0x00};
  d.StoreStream(8, zeros);
  // Seven 1 bits were still unread from the first byte; had they been kept, this would pick handle
  // 1 again.
  EXPECT_EQ(d.Disambiguate(5, true), 2u);
}

TEST(HandleDisambiguationTest, ARemovedEntryIsTheNextHandedOut) {
  QxHandleDisambiguation d;
  ASSERT_TRUE(d.Add(9, 1));
  ASSERT_TRUE(d.Add(9, 2));
  const uint16_t head = d.FreeHead();
  ASSERT_TRUE(d.Remove(9, 2));
  // Removing the entry added last steps the free head back by one, so entries are handed out from
  // higher indexes to lower.
  EXPECT_EQ(d.FreeHead(), head + 1);
  EXPECT_EQ(d.Disambiguate(9, false), 1u);
  // Move changes the handle kept under the hash from 1 to 3 without a new Add.
  ASSERT_TRUE(d.Move(9, 1, 3));
  EXPECT_EQ(d.Disambiguate(9, false), 3u);
  EXPECT_FALSE(d.Remove(9, 2));
}

TEST(HandleDisambiguationTest, TheCacheRegistersCompleteObjectsAndFollowsPurges) {
  CacheOf c(10, 4, 64, 30, true);
  ASSERT_TRUE(c.Add("same"));
  c.cache.AssignHashHandle();
  ASSERT_TRUE(c.Add("other"));
  c.cache.AssignHashHandle();
  const uint16_t same = ovn::gfx::cache::HashHandleOf(Bytes("same"));
  const uint16_t other = ovn::gfx::cache::HashHandleOf(Bytes("other"));
  EXPECT_EQ(c.cache.DisambiguateCacheHandle(same, true), 0u);
  EXPECT_EQ(c.cache.DisambiguateCacheHandle(other, true), 1u);
  // Keep object 0 (it moves to handle 2), drop object 1.
  ASSERT_EQ(c.cache.PurgeMemoryCache(2, std::vector<uint8_t>{0x01}), ovn::gfx::cache::kCacheOk);
  EXPECT_EQ(c.cache.DisambiguateCacheHandle(same, true), 2u);
  EXPECT_EQ(c.cache.DisambiguateCacheHandle(other, true), kNoHandle);
  EXPECT_EQ(c.cache.StoreDisambiguationData(0, {}), ovn::gfx::cache::kCacheRejected);
  // The limit is 2040 bytes of data: 2041 is rejected, 2040 is accepted, and zero bits are
  // rejected as well.
  EXPECT_EQ(c.cache.StoreDisambiguationData(2041 * 8, std::vector<uint8_t>(2041)), ovn::gfx::cache::kCacheRejected);
  EXPECT_EQ(c.cache.StoreDisambiguationData(2040 * 8, std::vector<uint8_t>(2040)), ovn::gfx::cache::kCacheOk);
  ovn::gfx::cache::QxBitmapCache withoutHashes;
  EXPECT_EQ(withoutHashes.StoreDisambiguationData(8, std::vector<uint8_t>(1)), ovn::gfx::cache::kCacheFailed);
}

}  // namespace
}  // namespace cachetest
