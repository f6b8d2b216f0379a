// The engine's memory failing: the first frames of the built-in sample session (INIT, the photo and icons, fills,
// screen copies and video) played once for every allocation that they ask of the engine, with that one allocation
// failing. Each run ends with a status: an open that answers the failure, a session that reports a fatal protocol
// error, or one that carries on; never a crash, and every block and timer is given back at close.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

#include "driver/driver_fixture.h"
#include "fatal_errors.h"
#include "sample_frames.h"

namespace {

// The first picture and a second of motion: enough for every kind of command that the sample sends.
constexpr size_t kFramesPlayed = 25;
// A session that asks the engine for fewer allocations than this has lost a path that allocates.
constexpr uint64_t kFewestAllocations = 5;

enum class Outcome { kOpenRefused, kSessionEnded, kSessionWentOn };

class AllocationFailureTest : public driver_test::DriverTest {
 protected:
  // Opens, plays the records on the test's clock and closes; answers what open said.
  uint32_t PlaySession(const std::vector<server::QxrRecord>& records) {
    const uint32_t opened = engine_->Open();
    if (opened != engine::status::kSuccess) return opened;
    engine_->SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&window_));
    engine_->ModuleHeader();
    stress::PlayRecords(*engine_, clock_, records);
    EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
    return opened;
  }
};

TEST_F(AllocationFailureTest, EachFailingEngineAllocationEndsTheSessionWithAStatusAndLeavesNothingBehind) {
  const std::vector<server::QxrRecord> records = stress::SampleFrames(kFramesPlayed);
  engine_->SetFaults({});
  ASSERT_EQ(PlaySession(records), engine::status::kSuccess);
  ASSERT_EQ(FatalErrors(engine_->ErrorCodes()), 0);
  const uint64_t reached = engine_->AllocationsAsked();
  ASSERT_GE(reached, kFewestAllocations);
  const host::Picture unharmed = window_.Snapshot();

  std::map<Outcome, int> outcomes;
  for (uint64_t n = 1; n <= reached; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(reached));
    engine::EngineFaults faults;
    faults.failAllocationNumber = n;
    engine_->SetFaults(faults);
    const uint32_t opened = PlaySession(records);
    EXPECT_GE(engine_->AllocationsAsked(), n) << "the failing allocation was reached";
    EXPECT_EQ(engine_->BlocksOutstanding(), 0u);
    EXPECT_EQ(engine_->TimersAlive(), 0u);
    if (opened != engine::status::kSuccess) {
      EXPECT_EQ(opened, engine::status::kAllocationFailed);
      ++outcomes[Outcome::kOpenRefused];
    } else if (FatalErrors(engine_->ErrorCodes()) > 0) {
      EXPECT_TRUE(engine_->SessionEnded());
      ++outcomes[Outcome::kSessionEnded];
    } else {
      ++outcomes[Outcome::kSessionWentOn];
    }
  }
  std::printf("%llu engine allocations: open refused %d, session ended %d, session went on %d\n",
              static_cast<unsigned long long>(reached), outcomes[Outcome::kOpenRefused],
              outcomes[Outcome::kSessionEnded], outcomes[Outcome::kSessionWentOn]);
  EXPECT_GT(outcomes[Outcome::kOpenRefused], 0);

  // After all of that the driver draws the same session as before, pixel for pixel.
  engine_->SetFaults({});
  ASSERT_EQ(PlaySession(records), engine::status::kSuccess);
  EXPECT_EQ(FatalErrors(engine_->ErrorCodes()), 0);
  const host::Picture again = window_.Snapshot();
  EXPECT_EQ(again.width, unharmed.width);
  EXPECT_EQ(again.height, unharmed.height);
  EXPECT_TRUE(again.pixels == unharmed.pixels);
}

}  // namespace
