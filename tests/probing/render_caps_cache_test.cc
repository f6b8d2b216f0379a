/*
 * Checks the registry store of self-check results: the key path for an engine number, the round
 * trip of a saved result, the reading of missing or odd values, and the run state. Some tests
 * write raw values under the key that GetKeyPath names, so that the reader meets entries that
 * saving a result would not make. A last test, which needs no fixture, checks the text for error
 * codes.
 */
#include "probing/renderer/render_caps_cache.h"
#include "probe_fixture.h"
#include "probing/gpu/gpu_description.h"

namespace probing_test {
namespace {

using ovn::gfx::RenderCapsCache;
using ovn::gfx::RenderResult;

class RenderCapsCacheTest : public ProbeTest {
 protected:
  // A failed ASSERT in here ends just this helper; the calling test goes on.
  static void SetDword(const std::u16string& key, const char16_t* name, uint32_t value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
  }
  RenderCapsCache cache_;
};

TEST_F(RenderCapsCacheTest, EachEngineHasItsKeyUnderTheGpu) {
  const std::u16string gpu = std::u16string(ovn::gfx::kRenderCapsKey) + u"\\Microsoft Basic Render Driver";
  const struct {
    uint32_t engine;
    const char16_t* subkey;
  } kEngines[] = {{0, u"WARP"},           {1, u"GPU"},         {2, u"D3D_ENGINE"},       {3, u"COPY_ENGINE"},
                  {4, u"COMPUTE_ENGINE"}, {5, u"ALL_ENGINES"}, {9, u"UnknownEngineType"}};
  // 9 stands for a number outside 0 to 5, which still gets a path, under UnknownEngineType.
  for (const auto& [engine, subkey] : kEngines) EXPECT_EQ(cache_.GetKeyPath(engine), gpu + u"\\" + subkey);
}

TEST_F(RenderCapsCacheTest, AResultReadsBackWithItsTimeCutTo32Bits) {
  // The time, 4294967299 ms, needs 33 bits; its low 32 bits are 3, which is what reads back.
  ASSERT_TRUE(cache_.SaveRenderSupport({ovn::gfx::COMPUTE_ENGINE, true, 1, (uint64_t{1} << 32) + 3, 333}));
  RenderResult read{ovn::gfx::COMPUTE_ENGINE};
  ASSERT_TRUE(cache_.ReadRenderSupport(read));
  EXPECT_TRUE(read.Supported);
  EXPECT_EQ(read.NumberOfFrames, 1u);
  EXPECT_EQ(read.RenderTimeInMs, 3u);
  EXPECT_EQ(read.FramePerSecond, 333u);
  RenderResult other{ovn::gfx::GPU};
  EXPECT_FALSE(cache_.ReadRenderSupport(other));
}

TEST_F(RenderCapsCacheTest, AnIncompleteOrOddResultIsNotASupportedOne) {
  const std::u16string key = cache_.GetKeyPath(ovn::gfx::WARP);
  SetDword(key, u"Supported", 1);
  SetDword(key, u"NumberOfFrames", 1);
  SetDword(key, u"RenderTimeInMs", 3);
  RenderResult read{ovn::gfx::WARP};
  // Three of the four values are there, so the read itself fails.
  EXPECT_FALSE(cache_.ReadRenderSupport(read));
  SetDword(key, u"FramePerSecond", 333);
  // With all four present the read succeeds, but 2 is not taken as true although it is not zero.
  SetDword(key, u"Supported", 2);
  EXPECT_TRUE(cache_.ReadRenderSupport(read));
  EXPECT_FALSE(read.Supported);
}

TEST_F(RenderCapsCacheTest, AFinishedRunStillCountsAsARunState) {
  // 0 means that no state was written, which keeps a finished run (2) apart from none at all.
  EXPECT_EQ(cache_.ReadRunState(), 0u);
  ASSERT_TRUE(cache_.WriteRunState(true));
  EXPECT_EQ(cache_.ReadRunState(), 1u);
  ASSERT_TRUE(cache_.WriteRunState(false));
  EXPECT_EQ(cache_.ReadRunState(), 2u);
}

}  // namespace
}  // namespace probing_test

namespace probing_test {
namespace {

TEST(D3DErrorTextTest, CodesWithoutASystemTextGetTheFallbackText) {
  // The number in the text is the distance from 0x80040200: 0x80040205 gives 5.
  EXPECT_EQ(ovn::gfx::D3DErrorText(static_cast<HRESULT>(0x80040205)), "IDispatch error #5");
  EXPECT_EQ(ovn::gfx::D3DErrorText(static_cast<HRESULT>(0x887A00F1)), "Unknown error 0x887A00F1");
  // The system's own text loses its line break.
  EXPECT_EQ(ovn::gfx::D3DErrorText(E_INVALIDARG), "A parameter is not valid.");
}

}  // namespace
}  // namespace probing_test
