#pragma once
// A platform layer on a real engine, in a machine of the test's own: the engine link bound to the helper libraries
// as the driver's open binds them, a driver record on the engine's WD link, and the platform layer made for it and
// given back afterwards. The engine's clock moves only when the test moves it, and what goes upstream is kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "engine/engine.h"
#include "protocol/engine_link.h"
#include "protocol/platform_layer.h"
#include "win32/machine_testing.h"

class EnginePlatformTest : public ::testing::Test {
 protected:
  struct Sent {
    uint8_t kind;
    std::vector<uint8_t> bytes;
  };

  EnginePlatformTest() : engine_(Settings()) {
    EngineLink& link = TheEngineLink();
    link = EngineLink{};
    link.functions = engine_.Link().engineFunctions;
    for (uint32_t i = 0; i < kHelperLibraryCount; ++i)
      link.functions->bindLibrary(kHelperLibraryNames[i], nullptr, &link.libraries[i]);
    driver_.wdLink = engine_.Wd();
    EXPECT_TRUE(InitializePlatformLayer(&platform_, &driver_, nullptr, nullptr, nullptr));
  }
  ~EnginePlatformTest() override { QxDestroyPlatformLayer(platform_); }

  static constexpr const char* kCaptureToken = "capture-token";
  // The channel drivers beside this one: a capture channel that grants its own token, and the notice channel.
  static constexpr uint16_t kMtopChannel = 7, kQxiChannel = 9;
  static constexpr const char* kMtopToken = "mtop-token";

  win32::testing::ScopedTestMachine machine_;
  engine::ManualClock clock_;
  std::vector<Sent> sent_;
  engine::Engine engine_;
  engine::DriverRecord driver_{};
  PlatformLayerInterface* platform_ = nullptr;

 private:
  engine::EngineSettings Settings() {
    engine::EngineSettings settings;
    settings.clock = &clock_;
    settings.captureToken = kCaptureToken;
    settings.neighbours = {{"OVNMTOP", kMtopChannel, kMtopToken, "granted by mtop"}, {"OVNQXI", kQxiChannel, {}, {}}};
    settings.upstream = [this](uint8_t kind, std::span<const uint8_t> bytes) {
      sent_.push_back({kind, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    };
    return settings;
  }
};
