#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/display_map.h"
#include "display/forwarders.h"
#include "display_fixture.h"

namespace displaytest {
namespace {

using ovn::gfx::GfxSurface;

// A shared-surface server that records what the display tells it and copies surfaces as a subscriber would.
class RecordingServer final : public gbuffer::IGBufferOha {
 public:
  explicit RecordingServer(std::unique_ptr<ovn::gfx::Display>& display) : display_(display) {}
  bool CreateSurface(uint32_t id, uint32_t width, uint32_t height, uint32_t) override {
    NoteWhetherTheDisplayIsFree();
    calls.push_back("create " + std::to_string(id) + " " + std::to_string(width) + "x" + std::to_string(height));
    return true;
  }
  bool DestroySurface(uint32_t id) override {
    NoteWhetherTheDisplayIsFree();
    calls.push_back("destroy " + std::to_string(id));
    return true;
  }
  bool UpdateSurface(uint32_t id) override {
    NoteWhetherTheDisplayIsFree();
    calls.push_back("update " + std::to_string(id));
    uint8_t pixel[4];
    return updates && (!copies || display_->CopyBitmap(id, {0, 0, 1, 1}, false, pixel, 4, 0));
  }
  bool DestroyAllSurfaces() override { return true; }
  void UnSubscribeAllSurfaces() override {}
  bool IsSubscriptionOnSurface(uint32_t) override {
    NoteWhetherTheDisplayIsFree();
    return subscribed;
  }

  // The server takes its own lock and then the display's: another thread must get the display while any call of
  // the display reaches the server.
  void NoteWhetherTheDisplayIsFree() {
    if (!display_) return;
    auto got = std::make_shared<std::atomic<bool>>(false);
    // Detached, so that a display held by this very thread is reported rather than waited for.
    std::thread([display = display_.get(), got] {
      display->GetRenderer();
      *got = true;
    }).detach();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!*got && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    if (!*got) displayWasHeld = true;
  }

  std::vector<std::string> calls;
  bool displayWasHeld = false;
  bool copies = true;
  bool updates = true;
  bool subscribed = true;

 private:
  std::unique_ptr<ovn::gfx::Display>& display_;  // the fixture's, made in SetUp
};

class SharedSurfacesTest : public DisplayTest {
 protected:
  // The display goes first: it tells the server of its last surface.
  void TearDown() override { display.reset(); }
  void Draw() {
    const GfxColor red = Rgb(kRed);
    const base::Rect rect{0, 0, 1, 1};
    ASSERT_EQ(ovn::gfx::CmdForSurface<&GfxSurface::SolidFill>(display.get(), &rect, &red, uint8_t{1}, nullptr), 0u);
  }
  RecordingServer server{display};
};

TEST_F(SharedSurfacesTest, TheServerLearnsOfSurfacesEvenWhenTheRendererRefusesThem) {
  display->SetGBuffer(&server);
  EXPECT_FALSE(display->CmdCreateSurface(2, 20000, 4, nullptr));
  ASSERT_TRUE(display->CmdDeleteSurface(2, nullptr));
  ASSERT_TRUE(display->CmdDeleteSurface(0, nullptr));
  EXPECT_EQ(server.calls, (std::vector<std::string>{"create 2 20000x4", "destroy 2"}));
}

// Every path by which the display tells the server runs without the display's lock: a surface made, made again
// at another size (the old one goes first), reused, deleted, flushed with and without readers, and the terminate.
TEST_F(SharedSurfacesTest, NoCallReachesTheServerWhileTheDisplayIsHeld) {
  display->SetGBuffer(&server);
  uint8_t pixel[4];
  ASSERT_TRUE(display->CopyBitmap(0, {0, 0, 1, 1}, false, pixel, 4, 1));
  ASSERT_TRUE(display->CmdCreateSurface(3, 10, 10, nullptr));
  ASSERT_TRUE(display->CmdCreateSurface(3, 12, 6, nullptr));
  ASSERT_TRUE(display->CmdCreateSurface(3, 12, 6, nullptr));
  ASSERT_TRUE(display->CmdChangeSurface(0, nullptr));
  Draw();
  display->Flush(ovn::gfx::kFlushNormal, nullptr, nullptr);
  server.subscribed = false;
  server.copies = false;
  Draw();
  display->Flush(ovn::gfx::kFlushNormal, nullptr, nullptr);
  ASSERT_TRUE(display->CmdDeleteSurface(3, nullptr));
  EXPECT_TRUE(display->Terminate());
  EXPECT_EQ(server.calls, (std::vector<std::string>{"create 3 10x10", "destroy 3", "create 3 12x6", "create 3 12x6",
                                                    "update 0", "update 0", "destroy 3", "destroy 0"}));
  EXPECT_FALSE(server.displayWasHeld);
}

TEST_F(SharedSurfacesTest, AFlushUpdatesTheSurfacesThatChangedSinceTheLastCopy) {
  display->SetGBuffer(&server);
  uint8_t pixel[4];
  ASSERT_TRUE(display->CopyBitmap(0, {0, 0, 1, 1}, false, pixel, 4, 1));  // a reader subscribed to surface 0
  server.calls.clear();
  display->Flush(ovn::gfx::kFlushNormal, nullptr, nullptr);
  EXPECT_TRUE(server.calls.empty());
  Draw();
  display->Flush(ovn::gfx::kFlushNormal, nullptr, nullptr);
  EXPECT_EQ(server.calls, std::vector<std::string>{"update 0"});
}

TEST_F(SharedSurfacesTest, AChangeWhoseUpdateFailedIsToldAgainAtTheNextFlush) {
  display->SetGBuffer(&server);
  uint8_t pixel[4];
  ASSERT_TRUE(display->CopyBitmap(0, {0, 0, 1, 1}, false, pixel, 4, 1));
  Draw();
  server.updates = false;
  display->Flush(ovn::gfx::kFlushNormal, nullptr, nullptr);
  server.updates = true;
  server.calls.clear();
  display->Flush(ovn::gfx::kFlushNormal, nullptr, nullptr);  // nothing drawn since
  EXPECT_EQ(server.calls, std::vector<std::string>{"update 0"});
  server.calls.clear();
  display->Flush(ovn::gfx::kFlushNormal, nullptr, nullptr);
  EXPECT_TRUE(server.calls.empty());
}

TEST_F(SharedSurfacesTest, ThePrimaryReadbackGoesWhenNobodyReadsItAnyMore) {
  display->SetGBuffer(&server);
  uint8_t pixel[4];
  ASSERT_TRUE(display->CopyBitmap(0, {0, 0, 1, 1}, false, pixel, 4, 1));
  Draw();
  server.copies = false;
  server.subscribed = false;
  display->Flush(ovn::gfx::kFlushNormal, nullptr, nullptr);
  Draw();
  server.calls.clear();
  display->Flush(ovn::gfx::kFlushNormal, nullptr, nullptr);
  EXPECT_TRUE(server.calls.empty());  // no readback bitmap, so no changed surface to tell of
}

// The software retry of the session start terminates and initialises the display again; it still shares.
TEST_F(SharedSurfacesTest, TheServerOutlivesATerminateSoThatARetryStillShares) {
  display->SetGBuffer(&server);
  EXPECT_TRUE(display->Terminate());
  EXPECT_EQ(server.calls, std::vector<std::string>{"destroy 0"});
  ASSERT_TRUE(display->Initialize(MakeRenderer()));
  EXPECT_EQ(server.calls.back(), "create 0 16x8");
  EXPECT_FALSE(server.displayWasHeld);
}

TEST_F(SharedSurfacesTest, SharingKindsFollowTheMask) {
  ovn::gfx::Display applicationsOnly({}, ovn::gfx::kShareApplicationSurfaces, nullptr);
  gbuffer::IBitmap& bitmap = applicationsOnly;
  EXPECT_FALSE(bitmap.IsSharingAllowed(gbuffer::kPrimarySharing));
  EXPECT_TRUE(bitmap.IsSharingAllowed(gbuffer::kApplicationSharing));
  EXPECT_TRUE(bitmap.IsSharingAllowed(gbuffer::kAnySharing));
}

}  // namespace
}  // namespace displaytest

namespace displaytest {
namespace {

TEST(SharedSurfacesCleanupTest, DisplaysLeftInTheMapDoNotCallAServerThatIsGone) {
  auto display = std::make_unique<ovn::gfx::Display>(ovn::gfx::DisplaySessionLink{}, ovn::gfx::kShareAll, nullptr);
  ovn::gfx::Display* raw = display.get();
  std::unique_ptr<ovn::gfx::Display> none;
  RecordingServer server(none);
  raw->SetGBuffer(&server);
  ASSERT_TRUE(ovn::gfx::AddDisplay(std::move(display)));
  ovn::gfx::CleanupDisplays();
  EXPECT_TRUE(server.calls.empty());
}

}  // namespace
}  // namespace displaytest
