#pragma once
// A test's own machine, a decoder library that the test scripts, and the registry as the probe keeps it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "probing/decode_capability.h"
#include "probing/decoders/decoder_caps_cache.h"
#include "probing/registry_results.h"
#include "protocol/capabilities/capability_record.h"
#include "protocol/capabilities/client_capabilities.h"
#include "protocol/session_context.h"
#include "win32/machine_testing.h"
#include "win32/registry.h"
#include "win32/steady_clock.h"

namespace probing_test {

using namespace ovn::gfx::decoder;

inline constexpr uint32_t kH265Bit = 0x20;  // of capability 13
inline constexpr uint32_t kAv1Bit = 0x80;

// What a scripted frame answers, and what each step costs on the machine's steady clock (which the test holds).
struct FrameScript {
  bool matchesReference = true;
  int64_t decodeNs = 0, compareNs = 0, saveNs = 0;
  int comparisons = 0;
  std::vector<std::string> saved;
};

inline void Spend(int64_t nanoseconds) {
  if (nanoseconds) win32::testing::AdvanceSteadyClock(nanoseconds);
}

class ScriptedFrame final : public IDecodedFrame {
 public:
  explicit ScriptedFrame(FrameScript& script) : script_(script) {}
  bool CompareBitmap(const std::string&) override {
    Spend(script_.compareNs);
    ++script_.comparisons;
    return script_.matchesReference;
  }
  bool SaveBitmap(const std::string& path) override {
    Spend(script_.saveNs);
    script_.saved.push_back(path);
    return true;
  }

 private:
  FrameScript& script_;
};

// Decodes nothing unless told to; counts what it was asked.
class ScriptedDecoderLibrary : public IDecodeTester {
 public:
  std::unique_ptr<IDecodedFrame> DecodeSingleFrame(const DecodeParam&) override {
    ++singleFrames;
    Spend(frame.decodeNs);
    return frameDecodes ? std::make_unique<ScriptedFrame>(frame) : nullptr;
  }
  std::unique_ptr<IPreparedStream> ReadStream(const DecodeParam&) override {
    ++streams;
    if (onStream) onStream();
    return nullptr;
  }
  int LoadQxsrSupport() override {
    ++qxsrLoads;
    return 0;
  }
  int FetchQxsrSupport(QxsrSupportRecord& record) override {
    record.supported = qxsrFlag;
    record.parameters[0] = 3;
    record.parameters[6] = 9;
    record.last = 77;
    return 0;
  }

  bool frameDecodes = false;
  FrameScript frame;
  uint16_t qxsrFlag = 0;
  std::function<void()> onStream;
  int singleFrames = 0;
  int streams = 0;
  int qxsrLoads = 0;
};

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RealDecoderLibrary();
    library_ = std::make_shared<ScriptedDecoderLibrary>();
    DefaultDecodeTester() = library_;
    TestFilePresent() = [this](const DecodeParam&) { return filesPresent_; };
  }

  void TearDown() override {
    StopDecodeCapability();
    DefaultDecodeTester() = RealDecoderLibrary();
    TestFilePresent() = DecodeParamFileExists;
  }

  static void SetPolicy(HKEY hive, const char16_t* name, uint32_t value) {
    ASSERT_EQ(RegSetKeyValueW(hive, kGraphicsPolicyKey, name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
  }

  // A complete cached result, so that the probe does not measure the pair again.
  static void Cache(uint32_t codec, uint32_t format, bool supported, uint32_t framesPerSecond, uint32_t frames = 600) {
    DecoderCapsCache cache;
    ASSERT_TRUE(cache.SaveEntry(codec, format, {supported, frames, 1000, framesPerSecond}));
  }

  // Every test of the probe cached, with these stream results.
  static void CacheAll(uint32_t h264Fps, uint32_t h265Fps, uint32_t av1Fps) {
    Cache(kCodecH265, kFormatYuv444_8Bit, true, 1, 1);
    Cache(kCodecH264, kFormatYuv420, h264Fps > 0, h264Fps);
    Cache(kCodecH265, kFormatYuv420, h265Fps > 0, h265Fps);
    Cache(kCodecAv1, kFormatYuv420, av1Fps > 0, av1Fps);
  }

  // The session's settings before the probe: both codecs on, so that a switch turned off is seen.
  static std::unique_ptr<QxSessionContext> SessionWithSettings() {
    auto session = std::make_unique<QxSessionContext>();
    session->enableH265 = 1;
    session->enableAv1 = 1;
    session->colourFormatSwitches = 1;
    return session;
  }

  // Capability 13 as the session would offer it.
  static uint32_t OfferedCodecs(const QxSessionContext& session) {
    QxCapabilityRecord record{};
    InitCodecsCap(session, record);
    return record.codecs & (kH265Bit | kAv1Bit);
  }

  // The decoder library that the probe uses unless a test replaces it.
  static std::shared_ptr<IDecodeTester> RealDecoderLibrary() {
    static const std::shared_ptr<IDecodeTester> real = DefaultDecodeTester();
    return real;
  }

  // Made before SetUp and removed after TearDown, when the probe has stopped writing to it.
  win32::testing::ScopedTestMachine machine_;
  std::shared_ptr<ScriptedDecoderLibrary> library_;
  bool filesPresent_ = true;
};

}  // namespace probing_test
