#pragma once
// Builds caches of a chosen geometry and fills them through the operations that the cache commands use.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/cache/bitmap_cache.h"

namespace cachetest {

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

inline std::string Text(const ovn::gfx::cache::LocatedObject& object) {
  return object ? std::string(reinterpret_cast<const char*>(object.data), object.length) : std::string("<none>");
}

struct CacheOf {
  CacheOf(uint32_t cachePower, uint32_t handlePower, uint32_t maxObjectSize, uint32_t chunkPower = 30,
          bool hashHandles = false) {
    cache.geometry = {cachePower, handlePower, maxObjectSize, chunkPower, hashHandles};
    EXPECT_EQ(cache.AllocAndClear(), ovn::gfx::cache::kCacheOk);
  }
  bool Add(const std::string& text) { return cache.AddNewObject(Bytes(text)); }
  std::string At(uint16_t handle) {
    cache.ResetTemporaryMemory();
    return Text(cache.LocateObject(handle));
  }

  ovn::gfx::cache::QxBitmapCache cache;
};

}  // namespace cachetest
