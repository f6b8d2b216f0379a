#include <gtest/gtest.h>

#include "cache_fixture.h"

namespace cachetest {
namespace {

using ovn::gfx::cache::kCacheFailed;
using ovn::gfx::cache::kCacheOk;

TEST(BitmapCacheTest, ObjectsStartOnWordsAfterTheirEightByteHeaders) {
  CacheOf c(10, 4, 64);
  ASSERT_TRUE(c.Add("abcde"));
  ASSERT_TRUE(c.Add("xyz"));
  ASSERT_TRUE(c.Add(""));
  EXPECT_EQ(c.cache.GetMemoryIndexFromHandle(0), 0u);
  EXPECT_EQ(c.cache.GetMemoryIndexFromHandle(1), 16u);
  EXPECT_EQ(c.cache.GetMemoryIndexFromHandle(2), 28u);
  EXPECT_EQ(c.cache.WritePosition(), 36u);
  EXPECT_EQ(c.At(0), "abcde");
  EXPECT_EQ(c.At(1), "xyz");
  EXPECT_EQ(c.At(2), "");
}

TEST(BitmapCacheTest, HandlesComeInSequenceAndABoundHandleDropsTheNewObject) {
  CacheOf c(12, 2, 64);  // four handles
  for (const char* text : {"a", "b", "c", "d"}) ASSERT_TRUE(c.Add(text));
  EXPECT_FALSE(c.Add("e"));  // handle 0 is still bound
  EXPECT_EQ(c.cache.ObjectCount(), 4u);
  EXPECT_EQ(c.At(0), "a");
}

TEST(BitmapCacheTest, AHandleAtOrBeyondTheObjectCountIsNotFound) {
  CacheOf c(10, 4, 64);
  ASSERT_TRUE(c.Add("a"));
  EXPECT_EQ(c.At(1), "<none>");
  EXPECT_EQ(c.At(16), "<none>");  // masks to the bound handle 0, but no 17th object was made
  EXPECT_EQ(c.At(0), "a");
}

TEST(BitmapCacheTest, ReportsWhetherAnObjectWasLocatedBefore) {
  CacheOf c(10, 4, 64);
  ASSERT_TRUE(c.Add("a"));
  EXPECT_FALSE(c.cache.LocateObject(0).accessedBefore);
  EXPECT_TRUE(c.cache.LocateObject(0).accessedBefore);
}

TEST(BitmapCacheTest, ExtensionsAddUpAndStayContiguousAcrossTheEndOfTheRing) {
  CacheOf c(6, 4, 8);                        // 64 bytes of ring
  ASSERT_TRUE(c.Add(std::string(44, 'x')));  // ends at 52
  ASSERT_TRUE(c.Add("ab"));                  // starts at 52, ends at 62
  ASSERT_EQ(c.cache.ExtendObject(Bytes("cd")), kCacheOk);
  ASSERT_EQ(c.cache.ExtendObject(Bytes("efg")), kCacheOk);  // wraps past 64
  EXPECT_EQ(c.At(1), "abcdefg");
}

TEST(BitmapCacheTest, AFailedExtensionChangesNothing) {
  CacheOf c(10, 2, 64);
  EXPECT_EQ(c.cache.ExtendObject(Bytes("x")), kCacheFailed);  // no object yet
  EXPECT_EQ(c.cache.WritePosition(), 0u);
  ASSERT_TRUE(c.Add("a"));
  ASSERT_EQ(c.cache.PurgeMemoryCache(1, std::vector<uint8_t>{0}), kCacheOk);  // releases handle 0, the newest
  const uint32_t before = c.cache.WritePosition();
  EXPECT_EQ(c.cache.ExtendObject(Bytes("x")), kCacheFailed);
  EXPECT_EQ(c.cache.WritePosition(), before);
  ovn::gfx::cache::QxBitmapCache unconfigured;
  EXPECT_EQ(unconfigured.ExtendObject(Bytes("x")), kCacheFailed);
  EXPECT_FALSE(unconfigured.AddNewObject(Bytes("x")));
}

// What WriteToCache puts at a position ReadFromCache gives back, also where the bytes cross from one chunk into the
// next.
TEST(BitmapCacheTest, BytesWrittenAtAPositionReadBackTheSame) {
  for (const uint32_t chunkPower : {30u, 4u}) {
    SCOPED_TRACE(chunkPower);
    CacheOf c(6, 4, 8, chunkPower);
    const std::string text = "0123456789";
    for (const uint32_t position : {0u, 13u, 50u}) {
      c.cache.WriteToCache(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), position);
      std::string read(text.size(), '\0');
      c.cache.ReadFromCache(reinterpret_cast<uint8_t*>(read.data()), uint32_t(read.size()), position);
      EXPECT_EQ(read, text) << position;
    }
  }
}

TEST(BitmapCacheTest, AnOverwrittenLengthNeverReachesBeyondTheStorage) {
  CacheOf c(6, 4, 8);
  ASSERT_TRUE(c.Add("a"));
  const uint32_t huge = 0x7FFFFFFF;
  c.cache.WriteToCache(reinterpret_cast<const uint8_t*>(&huge), 4, 0);
  const auto object = c.cache.LocateObject(0);
  ASSERT_TRUE(object);
  EXPECT_EQ(object.length, 64u + 8 - 8);  // the ring and its largest object, less the header
}

TEST(BitmapCacheTest, PurgeKeepsMarkedObjectsAsNewCopiesAndReleasesEveryHandleItPasses) {
  CacheOf c(10, 4, 64);
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(c.Add(std::string(1, char('a' + i))));
  (void)c.cache.LocateObject(5);  // accessed before the purge
  // Advance the cursor to 5 first: handles 0 to 4 dropped.
  ASSERT_EQ(c.cache.PurgeMemoryCache(5, std::vector<uint8_t>{0}), kCacheOk);
  std::vector<uint16_t> released;
  ASSERT_EQ(c.cache.PurgeMemoryCache(2, Bytes("\x01"), [&](uint16_t h) { released.push_back(h); }), kCacheOk);
  EXPECT_EQ(released, (std::vector<uint16_t>{5, 6}));
  EXPECT_EQ(c.cache.PurgeCursor(), 7u);
  EXPECT_FALSE(c.cache.IsBound(5));
  EXPECT_FALSE(c.cache.IsBound(6));
  ASSERT_TRUE(c.cache.IsBound(7));
  EXPECT_TRUE(c.cache.LocateObject(7).accessedBefore);  // the copy carries the flag the object had
  EXPECT_EQ(c.At(7), "f");
}

TEST(BitmapCacheTest, PurgeStopsAtAnUnboundHandle) {
  CacheOf c(10, 4, 64);
  ASSERT_TRUE(c.Add("a"));
  EXPECT_EQ(c.cache.PurgeMemoryCache(2, std::vector<uint8_t>{0}), kCacheFailed);
  EXPECT_FALSE(c.cache.IsBound(0));  // the handle already passed stays released
  EXPECT_EQ(c.cache.PurgeCursor(), 0u);
  EXPECT_EQ(c.cache.PurgeMemoryCache(0, {}), kCacheOk);
}

TEST(BitmapCacheTest, ClearingKeepsTheGeometryAndRestartsAtHandleZero) {
  CacheOf c(10, 4, 64);
  ASSERT_TRUE(c.Add("a"));
  ASSERT_TRUE(c.Add("b"));
  c.cache.Free(true);
  ASSERT_EQ(c.cache.AllocAndClear(), kCacheOk);
  ASSERT_TRUE(c.Add("c"));
  EXPECT_EQ(c.cache.GetMemoryIndexFromHandle(0), 0u);
  EXPECT_EQ(c.At(0), "c");
  c.cache.Free(false);
  EXPECT_FALSE(c.cache.IsConfigured());
  EXPECT_EQ(c.cache.geometry.cachePower, 0u);
}

TEST(BitmapCacheTest, WritesAreClippedAtTheEndOfASingleBlock) {
  CacheOf c(6, 4, 8);
  ASSERT_TRUE(c.Add(std::string(200, 'z')));  // far beyond the largest object
  EXPECT_EQ(c.At(0).size(), 64u);             // what the storage holds
}

}  // namespace
}  // namespace cachetest
