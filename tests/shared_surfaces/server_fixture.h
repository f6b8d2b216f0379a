#pragma once
// A shared-surface server in the test's own process, with a bitmap owner that draws the test picture and counts
// what it was asked, and readers that connect to it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "shared_surfaces/server/gbuffer_interfaces.h"
#include "surface_client.h"
#include "surface_picture.h"
#include "win32/debug.h"

namespace surface_test {

inline constexpr const char* kTestToken = "token-for-the-test";
inline constexpr int kAnswerMs = 3000;
inline constexpr uint32_t kWidth = 64;
inline constexpr uint32_t kHeight = 48;

class PictureOwner : public gbuffer::IBitmap {
 public:
  bool CopyBitmap(uint32_t surfaceId, const base::Rect& region, bool, uint8_t* destination, uint32_t stride,
                  uint8_t first) override {
    {
      std::unique_lock<std::mutex> guard(lock);
      copies.push_back({surfaceId, region, first != 0});
      copying = true;
      changed.notify_all();
      changed.wait(guard, [this] { return !holdCopies; });
      copying = false;
    }
    DrawPicture(region, destination, stride);
    return !failCopies.load();
  }
  bool IsSharingAllowed(uint32_t kind) override { return (sharingMask.load() & kind) != 0; }

  struct Copy {
    uint32_t surfaceId;
    base::Rect region;
    bool first;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Copy> copies;
  // While set, a copy waits inside CopyBitmap; copying tells that one is there.
  bool holdCopies = false;
  bool copying = false;
  // While set, every copy reports failure.
  std::atomic<bool> failCopies{false};
  std::atomic<uint32_t> sharingMask{3};
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VDQX_CAPTURE_TOKEN", kTestToken, 1);
    if (getenv("VDQX_TEST_TRACE"))
      win32::SetDebugListener([](void*, const char* text) { fprintf(stderr, "%s", text); }, nullptr);
    server_ = gbuffer::StartServer(&owner_, TokenValidator());
    ASSERT_NE(server_, nullptr);
  }
  void TearDown() override { gbuffer::StopServer(); }

  std::unique_ptr<surface_reader::SurfaceClient> Reader(const std::string& tag) {
    auto reader = std::make_unique<surface_reader::SurfaceClient>(getpid(), tag);
    EXPECT_TRUE(reader->WaitForServer(kAnswerMs));
    return reader;
  }

  // A reader admitted as the capture helper, with subscriptions enabled.
  std::unique_ptr<surface_reader::SurfaceClient> ConnectedReader(const std::string& tag, uint32_t contextId = 1) {
    auto reader = Reader(tag);
    surface_reader::ConnectRequest request;
    request.moduleName = kCaptureModule;
    request.credential = kTestToken;
    request.contextId = contextId;
    EXPECT_TRUE(reader->Connect(request, kAnswerMs).has_value());
    return reader;
  }

  // Whether every pixel of the frame is the picture's for the region at (left, top).
  static bool ShowsPicture(const surface_reader::Frame& frame, int32_t left, int32_t top) {
    for (uint32_t y = 0; y < frame.height; ++y)
      for (uint32_t x = 0; x < frame.width; ++x) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, frame.pixels.data() + y * frame.stride + x * 4, 4);
        if (pixel != PixelAt(left + int32_t(x), top + int32_t(y))) return false;
      }
    return frame.width > 0 && frame.height > 0;
  }

  PictureOwner owner_;
  gbuffer::IGBufferOha* server_ = nullptr;
};

}  // namespace surface_test
