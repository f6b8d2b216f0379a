/*
 * Checks the self-check's own engine tables by using them as a renderer would: a library name goes
 * to the root's bindLibrary, which hands back a table whose functions are then called. The tables
 * are static and shared by the tests, so each test starts with Reset, fills what it needs and
 * resets again at the end.
 */
#include "probing/renderer/test_engine_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/helper_libraries.h"

namespace probing_test {
namespace {

using namespace ovn::gfx;

const engine::EngineFunctionTable& Root() {
  return *static_cast<const engine::EngineFunctionTable*>(TestEngineTables::Root());
}

TEST(TestEngineTablesTest, TheRootNamesItsFiveLibrariesExactly) {
  TestEngineTables::Reset();
  TestEngineTables::FillRoot();
  for (const char* known : {"OVNLOG", "OVNMEMINI", "OVNGRAPH", "OVNSRCC", "OVNENG"}) {
    const void* table = nullptr;
    EXPECT_EQ(Root().bindLibrary(known, nullptr, &table), 0u) << known;
    EXPECT_NE(table, nullptr);
  }
  // Another library, the wrong case, one letter too many and one too few: a name has to match
  // whole, and a refused one leaves the pointer untouched.
  for (const char* unknown : {"OVNMOUSE", "ovneng", "OVNENGX", "OVNEN"}) {
    const void* table = nullptr;
    EXPECT_EQ(Root().bindLibrary(unknown, nullptr, &table), kUnknownLibrary) << unknown;
    EXPECT_EQ(table, nullptr);
  }
  TestEngineTables::Reset();
  // The root's address stays good after Reset, but its function must not be called until the next
  // FillRoot.
  EXPECT_EQ(Root().bindLibrary, nullptr);
}

TEST(TestEngineTablesTest, TheEngineAnswersOneMonitorOf1920By1200AndTheGraphicsModeObject11) {
  TestEngineTables::Reset();
  TestEngineTables::FillRoot();
  TestEngineTables::FillEngine();
  TestEngineTables::FillGraphics();
  const void* table = nullptr;
  ASSERT_EQ(Root().bindLibrary("OVNENG", nullptr, &table), 0u);
  const auto* engineTable = static_cast<const engine::EngineLibrary*>(table);
  // Filled with 0xEE so that the zeros found below must have been written by the call.
  std::vector<uint8_t> layout(668, 0xEE);
  // Whatever class is asked for.
  ASSERT_EQ(engineTable->queryInformation(0, 12345, layout.data(), 2), 0u);
  const auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &layout[at], 4);
    return v;
  };
  const auto u16 = [&](size_t at) { return uint16_t(layout[at] | layout[at + 1] << 8); };
  EXPECT_EQ(u32(0), 1u);
  // Four rectangles of 16 bytes, one after the other from 20 to 83, as left, top, right and
  // bottom.
  for (const size_t rect : {20, 36, 52, 68}) {
    EXPECT_EQ(u32(rect), 0u);
    EXPECT_EQ(u32(rect + 4), 0u);
    EXPECT_EQ(u32(rect + 8), 1920u);
    EXPECT_EQ(u32(rect + 12), 1200u);
  }
  EXPECT_EQ(u16(84), 96);
  EXPECT_EQ(u16(86), 100);
  EXPECT_EQ(u16(88), 100);
  EXPECT_EQ(layout[90], 0);
  // The last of the 668 bytes, so the answer is written to its very end.
  EXPECT_EQ(layout[667], 0);

  ASSERT_EQ(Root().bindLibrary("OVNGRAPH", nullptr, &table), 0u);
  const auto* graphics = static_cast<const engine::GraphicsLibrary*>(table);
  uint64_t object = 0;
  const engine::ModeArgument mode{0, 1920, 1200};
  EXPECT_EQ(graphics->createModeObject(1, &mode, &object), 0u);
  EXPECT_EQ(object, 11u);
  EXPECT_EQ(graphics->releaseModeObject(&object), 0u);
  TestEngineTables::Reset();
}

}  // namespace
}  // namespace probing_test
