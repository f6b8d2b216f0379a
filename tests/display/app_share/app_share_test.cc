// AppShare between the shared-surface server and the attached display: forwarding, the remembered sharing
// question, and what attaching and detaching do to the server's surfaces.

#include "display/app_share.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "server_fixture.h"

namespace ovn::gfx {
namespace {

using surface_test::kAnswerMs;
using surface_test::kCaptureModule;
using surface_test::kTestToken;

class AppShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VDQX_CAPTURE_TOKEN", kTestToken, 1);
    share_ = std::make_unique<AppShare>(surface_test::TokenValidator());
    ASSERT_NE(share_->Server(), nullptr);
  }

  std::unique_ptr<surface_reader::SurfaceClient> Reader() {
    auto reader = std::make_unique<surface_reader::SurfaceClient>(getpid());
    EXPECT_TRUE(reader->WaitForServer(kAnswerMs));
    surface_reader::ConnectRequest request;
    request.moduleName = kCaptureModule;
    request.credential = kTestToken;
    EXPECT_TRUE(reader->Connect(request, kAnswerMs));
    return reader;
  }

  std::unique_ptr<surface_reader::SurfaceClient> SubscribedReader() {
    auto reader = Reader();
    EXPECT_TRUE(reader->Subscribe(0, {}, gbuffer::kObjectVersion4, true, kAnswerMs));
    return reader;
  }

  surface_test::PictureOwner display_;
  std::unique_ptr<AppShare> share_;
};

// The process's app share is made as a session starts sharing and is never given back: a process that ends while
// it shares stops the server from the exit handlers, after the statics made later than the app share are gone.
TEST(AppShareExitTest, AProcessThatEndsWhileItSharesEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("VDQX_CAPTURE_TOKEN", kTestToken, 1);
        std::unique_ptr<AppShare>& share = ProcessAppShare();
        share = std::make_unique<AppShare>(surface_test::TokenValidator());
        std::exit(share->Server() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(AppShareTest, WithoutADisplayNothingIsCopiedAndSharingIsAllowed) {
  uint8_t pixel[4] = {};
  EXPECT_FALSE(share_->CopyBitmap(0, {0, 0, 1, 1}, false, pixel, 4, 1));
  EXPECT_TRUE(share_->IsSharingAllowed(gbuffer::kPrimarySharing));
}

TEST_F(AppShareTest, TheAttachedDisplayIsAskedAndCopies) {
  share_->SetIBitmap(&display_);
  display_.sharingMask = gbuffer::kApplicationSharing;
  EXPECT_FALSE(share_->IsSharingAllowed(gbuffer::kPrimarySharing));
  EXPECT_TRUE(share_->IsSharingAllowed(gbuffer::kApplicationSharing));
  uint8_t pixel[4] = {};
  EXPECT_TRUE(share_->CopyBitmap(0, {3, 2, 4, 3}, false, pixel, 4, 1));
  EXPECT_EQ(pixel[1], 3);  // green is the column
}

// A subscription to a surface that does not exist yet outlives the server's forgetting of surfaces at an attach;
// only the withdrawal of sharing ends it.
TEST_F(AppShareTest, AQuestionAskedBeforeAttachingIsPutToTheDisplay) {
  constexpr uint32_t kLaterSurface = 5;
  auto reader = Reader();
  reader->Subscribe(kLaterSurface, {}, gbuffer::kObjectVersion4, true, 100);  // asked with no display: allowed
  ASSERT_TRUE(share_->Server()->IsSubscriptionOnSurface(kLaterSurface));

  share_->SetIBitmap(&display_);  // allows everything: the question stays for the next display
  EXPECT_TRUE(share_->Server()->IsSubscriptionOnSurface(kLaterSurface));

  surface_test::PictureOwner forbidding;
  forbidding.sharingMask = 0;
  share_->SetIBitmap(&forbidding);
  EXPECT_FALSE(share_->Server()->IsSubscriptionOnSurface(kLaterSurface));
}

TEST_F(AppShareTest, DetachingKeepsTheServerAndForgetsItsSurfaces) {
  share_->SetIBitmap(&display_);
  share_->Server()->CreateSurface(0, 32, 32, 0);
  auto reader = SubscribedReader();
  share_->SetIBitmap(nullptr);
  EXPECT_FALSE(share_->Server()->IsSubscriptionOnSurface(0));
  EXPECT_TRUE(reader->HasReceived(gbuffer::kDestroySurfaceExCommand, kAnswerMs));
  EXPECT_NE(gbuffer::StartServer(nullptr, nullptr), nullptr);  // still running
}

}  // namespace
}  // namespace ovn::gfx
