#pragma once
// A test's session: its own machine folder, an engine on a clock that the test moves, and the built driver loaded
// through its one export, as the host loads it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "host_window.h"
#include "server/stream.h"
#include "win32/machine_testing.h"

namespace driver_test {

struct Sent {
  uint8_t kind;
  std::vector<uint8_t> bytes;
};

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::EngineSettings settings;
    settings.clock = &clock_;
    settings.profile = profile_;
    settings.upstream = [this](uint8_t kind, std::span<const uint8_t> bytes) {
      if (whileSending_) whileSending_();
      sent_.push_back({kind, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    };
    engine_ = std::make_unique<engine::Engine>(std::move(settings));
    std::string error;
    ASSERT_TRUE(engine_->LoadDriver(VDQX_DRIVER_PATH, error)) << error;
  }

  void TearDown() override { engine_.reset(); }

  // Opens a session with the test's window and reads the module header, as the host does.
  void OpenSession() {
    ASSERT_EQ(engine_->Open(), engine::status::kSuccess);
    engine_->SetSessionWindow(static_cast<ovn::gfx::GfxWindow*>(&window_));
    ASSERT_FALSE(engine_->ModuleHeader().empty());
  }

  void Play(const std::vector<uint8_t>& bytes) { engine_->Deliver(engine::arrival_kind::kReliable, bytes); }

  static server::InitParams Init(uint32_t echo, uint32_t width = 320, uint32_t height = 240) {
    server::InitParams init;
    init.echoValue = echo;
    init.width = width;
    init.height = height;
    return init;
  }

  // The INIT acknowledgements sent so far: length prefix 5, type 21, the echo value.
  std::vector<uint32_t> Acknowledged() const {
    std::vector<uint32_t> echoes;
    for (const Sent& sent : sent_)
      if (sent.kind == engine::upstream_kind::kChannelWrite && sent.bytes.size() == 7 && sent.bytes[0] == 5 &&
          sent.bytes[2] == 21)
        echoes.push_back(sent.bytes[3] | sent.bytes[4] << 8 | sent.bytes[5] << 16 | uint32_t{sent.bytes[6]} << 24);
    return echoes;
  }

  // The window's pixel as 0xRRGGBB.
  uint32_t WindowAt(uint32_t x, uint32_t y) const {
    const host::Picture picture = window_.Snapshot();
    if (x >= picture.width || y >= picture.height) return 0xFF000000;
    const uint8_t* pixel = &picture.pixels[(size_t{y} * picture.width + x) * 4];
    return uint32_t{pixel[2]} << 16 | pixel[1] << 8 | pixel[0];
  }

  win32::testing::ScopedTestMachine machine_;  // every test has its own machine
  engine::ManualClock clock_;
  engine::Profile profile_;
  std::vector<Sent> sent_;
  // Runs inside every send, on the sending thread: a test holds a thread inside the driver with it.
  std::function<void()> whileSending_;
  host::HostWindow window_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace driver_test
