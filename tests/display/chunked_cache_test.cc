#include <gtest/gtest.h>

#include <numeric>

#include "cache_fixture.h"

namespace cachetest {
namespace {

using ovn::gfx::cache::kCacheOk;

// A ring of 256 bytes in chunks of 64: every object that crosses a chunk end is handed out as one piece.
class ChunkedCacheTest : public ::testing::Test {
 protected:
  CacheOf c{8, 5, 32, 6};
};

TEST_F(ChunkedCacheTest, SmallChunkPowerSplitsTheStorage) {
  EXPECT_TRUE(c.cache.Chunked());
  const auto span = c.cache.AccessCacheMemory(16, 56);
  EXPECT_EQ(span.firstLength, 8u);
  EXPECT_EQ(span.secondLength, 8u);
}

TEST_F(ChunkedCacheTest, ObjectsAcrossChunkEndsComeBackWhole) {
  std::string expected;
  for (int i = 0; i < 9; ++i) {
    const std::string text(20, char('a' + i));  // 28 bytes with the header, on words of 4
    ASSERT_TRUE(c.Add(text));
  }
  // Objects at 0, 28, 56 (straddling 64), 84, 112 (straddling 128), ...
  for (uint16_t h = 0; h < 9; ++h) EXPECT_EQ(c.At(h), std::string(20, char('a' + h))) << h;
}

TEST_F(ChunkedCacheTest, AHeaderAcrossAChunkEndKeepsItsAccessedFlag) {
  ASSERT_TRUE(c.Add(std::string(52, 'p')));  // 0..60: the next object starts at 60, its flag at 64
  ASSERT_TRUE(c.Add("after"));
  EXPECT_FALSE(c.cache.LocateObject(1).accessedBefore);
  c.cache.ResetTemporaryMemory();
  EXPECT_TRUE(c.cache.LocateObject(1).accessedBefore);
  EXPECT_EQ(c.At(1), "after");
}

TEST_F(ChunkedCacheTest, TheRingWrapsFromTheLastChunkToTheFirst) {
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(c.Add(std::string(24, char('0' + i))));  // 32 bytes each: 256
  ASSERT_TRUE(c.Add(std::string(24, 'w')));                                        // overwrites 0..32
  EXPECT_EQ(c.At(8), std::string(24, 'w'));
  EXPECT_EQ(c.cache.GetMemoryIndexFromHandle(8), 0u);
}

TEST_F(ChunkedCacheTest, CopiesAreMadeOnceAndReusedUntilTheTemporaryMemoryIsReset) {
  ASSERT_TRUE(c.Add(std::string(40, 'a')));
  ASSERT_TRUE(c.Add(std::string(20, 'b')));  // data at 56..76: straddles 64
  const auto first = c.cache.LocateObject(1);
  const auto again = c.cache.LocateObject(1);
  EXPECT_EQ(first.data, again.data);
  EXPECT_EQ(Text(again), std::string(20, 'b'));
}

TEST_F(ChunkedCacheTest, ManyCopiesAddTemporaryChunksThatAreKeptForReuse) {
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(c.Add(std::string(20, char('a' + i))));
  c.cache.ResetTemporaryMemory();
  for (int round = 0; round < 2; ++round) {
    for (uint16_t h = 0; h < 9; ++h) EXPECT_EQ(Text(c.cache.LocateObject(h)), std::string(20, char('a' + h)));
    c.cache.ResetTemporaryMemory();
  }
  EXPECT_GE(c.cache.TempChunkCount(), 1u);
}

// A copy is made for the length that was asked: an object that grew after it was copied is copied again, whole,
// and hashing it reads the grown object, not past the short copy.
TEST(ChunkedCacheLimits, AnObjectExtendedAfterItWasCopiedIsCopiedAgainWhole) {
  CacheOf c(8, 5, 200, 6, true);
  ASSERT_TRUE(c.Add(std::string(40, 'a')));
  ASSERT_TRUE(c.Add(std::string(12, 'b')));  // data at 56..68: straddles 64
  EXPECT_EQ(Text(c.cache.LocateObject(1)), std::string(12, 'b'));
  ASSERT_EQ(c.cache.ExtendObject(Bytes(std::string(150, 'c'))), kCacheOk);
  c.cache.AssignHashHandle();
  EXPECT_EQ(Text(c.cache.LocateObject(1)), std::string(12, 'b') + std::string(150, 'c'));
}

// A purge hashes the objects that it drops, copying those that straddle; a new object of the same length under the
// same handle slot is another object, and locating it (as assigning its hash handle does) reads its own bytes.
TEST(ChunkedCacheLimits, AnObjectStoredAfterACopyWasMadeInItsHandleSlotIsCopiedAfresh) {
  CacheOf c(8, 1, 200, 6, true);  // two handle slots
  ASSERT_TRUE(c.Add(std::string(40, 'a')));
  ASSERT_TRUE(c.Add(std::string(12, 'b')));  // data at 56..68: straddles 64
  ASSERT_EQ(c.cache.PurgeMemoryCache(2, std::vector<uint8_t>{0}), kCacheOk);
  ASSERT_TRUE(c.Add(std::string(40, 'x')));
  ASSERT_TRUE(c.Add(std::string(12, 'y')));  // handle 3, slot 1: data at 124..136 straddles 128
  c.cache.AssignHashHandle();
  EXPECT_EQ(Text(c.cache.LocateObject(3)), std::string(12, 'y'));
}

TEST(ChunkedCacheLimits, ObjectsLargerThanAChunkAreStillHandedOutWhole) {
  CacheOf c(8, 4, 32, 4);  // chunks of 16 bytes
  std::string text(30, ' ');
  std::iota(text.begin(), text.end(), 'A');
  ASSERT_TRUE(c.Add(text));
  EXPECT_EQ(c.At(0), text);
}

TEST(ChunkedCacheLimits, MoreThan256ChunksAreRefused) {
  ovn::gfx::cache::QxBitmapCache cache;
  cache.geometry = {12, 4, 8, 3, false};  // 512 chunks of 8 bytes
  EXPECT_EQ(cache.AllocAndClear(), ovn::gfx::cache::kCacheNoMemory);
  EXPECT_FALSE(cache.IsConfigured());
}

}  // namespace
}  // namespace cachetest
