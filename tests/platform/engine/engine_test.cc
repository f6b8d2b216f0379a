/*
 * Runs an Engine in the test's own process on a ManualClock, so that no test waits for real time.
 * Some tests fetch a library's function table through bindLibrary, as a driver would, and call its
 * entries directly; others check loading, faults and the limit of one engine. Since a second
 * engine throws while one exists, each test keeps its engine in its own scope. The clock is
 * declared before the engine and so outlives it.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

TEST(EngineTest, RefusesModulesItCannotUse) {
  ManualClock clock;
  EngineSettings settings;
  settings.clock = &clock;
  Engine engine(std::move(settings));
  std::string error;
  EXPECT_FALSE(engine.LoadDriver("/nonexistent/vdqx30n.so", error));
  EXPECT_FALSE(error.empty());
  error.clear();
  // This module loads but lacks the entry point, so the failure is a different one and the text
  // must name it.
  EXPECT_FALSE(engine.LoadDriver(VDQX_MODULE_WITHOUT_LOAD, error));
  EXPECT_NE(error.find("has no Load"), std::string::npos) << error;
  // Without a driver every procedure answers that there is none.
  EXPECT_EQ(engine.Open(), status::kNoEngineProcedures);
  EXPECT_EQ(engine.Close(), status::kNoEngineProcedures);
  EXPECT_TRUE(engine.ModuleHeader().empty());
}

TEST(EngineTest, OneEngineServesAProcessAtATime) {
  ManualClock clock;
  EngineSettings settings;
  settings.clock = &clock;
  // The settings are copied here and not moved, because the second engine is built from them too.
  Engine first(settings);
  EXPECT_THROW(Engine second(settings), std::logic_error);
}

TEST(EngineTest, TheOsLibrarySleepsAndTellsTimeOnTheEnginesClock) {
  ManualClock clock;
  EngineSettings settings;
  settings.clock = &clock;
  Engine engine(std::move(settings));
  const void* slot = nullptr;
  ASSERT_EQ(engine.Link().engineFunctions->bindLibrary(library_name::kOs, nullptr, &slot), status::kSuccess);
  const auto& os = *static_cast<const OsLibrary*>(slot);
  // Sleeping on a manual clock moves its time forward by 250 at once, and the library reads the
  // same clock.
  os.sleep(250);
  EXPECT_EQ(clock.NowMs(), 250u);
  EXPECT_EQ(os.currentTime(), 250u);
}

TEST(EngineTest, TheAllocationOfTheChosenNumberFailsAndOnlyThatOne) {
  ManualClock clock;
  EngineSettings settings;
  settings.clock = &clock;
  Engine engine(std::move(settings));
  const void* slot = nullptr;
  ASSERT_EQ(engine.Link().engineFunctions->bindLibrary(library_name::kMemory, nullptr, &slot), status::kSuccess);
  const auto& memory = *static_cast<const MemoryLibrary*>(slot);
  EngineFaults faults;
  // Allocations are numbered from 1, so 3 is the call at i = 2.
  faults.failAllocationNumber = 3;
  engine.SetFaults(faults);
  std::vector<uint32_t> answers;
  std::vector<void*> blocks;
  for (int i = 0; i < 5; ++i) {
    void* block = nullptr;
    // Both entries count, one after the other.
    answers.push_back((i % 2 ? memory.allocateSecond : memory.allocate)(kMemoryPool, 16, &block));
    // The failed call leaves the pointer null, so four blocks are kept to be freed.
    if (block) blocks.push_back(block);
  }
  EXPECT_EQ(answers, (std::vector<uint32_t>{status::kSuccess, status::kSuccess, status::kAllocationFailed,
                                            status::kSuccess, status::kSuccess}));
  // The failed request counts as asked for but not as outstanding: 5 asked, 4 held.
  EXPECT_EQ(engine.AllocationsAsked(), 5u);
  EXPECT_EQ(engine.BlocksOutstanding(), 4u);
  for (void* block : blocks) EXPECT_EQ(memory.free(kMemoryPool, block), status::kSuccess);
  EXPECT_EQ(engine.BlocksOutstanding(), 0u);
  // Setting the faults again starts the count again.
  engine.SetFaults(faults);
  EXPECT_EQ(engine.AllocationsAsked(), 0u);
}

}  // namespace
}  // namespace engine
