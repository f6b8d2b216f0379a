#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>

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
  Engine first(settings);
  EXPECT_THROW(Engine second(settings), std::logic_error);
}

TEST(EngineTest, AnEngineSleepMovesAManualClock) {
  ManualClock clock;
  EngineSettings settings;
  settings.clock = &clock;
  Engine engine(std::move(settings));
  engine.GetClock().Sleep(250);
  EXPECT_EQ(clock.NowMs(), 250u);
}

}  // namespace
}  // namespace engine
