// The renderer self-check run by the query export while a session of the same process draws.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "driver_fixture.h"
#include "win32/registry.h"

namespace driver_test {
namespace {

using ProbeExport = void (*)();

TEST_F(DriverTest, ASessionDrawingWhileTheSelfCheckRunsIsNotHarmed) {
  // Only the renderer self-check runs: the decoder probe is switched off by policy.
  const uint32_t one = 1;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, u"Software\\Policies\\Orvane\\YRA Client\\Graphics Engine",
                            u"DisableDecoderCaps", REG_DWORD, &one, sizeof one),
            ERROR_SUCCESS);
  const auto query = reinterpret_cast<ProbeExport>(engine_->FindExport("QueryDecodeCapability"));
  const auto stop = reinterpret_cast<ProbeExport>(engine_->FindExport("StopDecodeCapability"));
  ASSERT_TRUE(query && stop);

  OpenSession();
  Play(server::Stream().Init(Init(0x1111)).EndOfFrame().Take());
  std::atomic<bool> checked{false};
  std::atomic<int> frames{0}, wrong{0};
  std::thread session([&] {
    for (uint8_t shade = 1; !checked || frames < 2; ++shade, ++frames) {
      Play(server::Stream().Fill({shade, 0x20, 0x40}, {0, 0, 320, 240}).EndOfFrame().Take());
      const uint32_t expected = uint32_t{shade} << 16 | 0x2040;
      if (WindowAt(0, 0) != expected || WindowAt(319, 239) != expected) ++wrong;
    }
  });
  query();
  checked = true;
  session.join();
  stop();

  EXPECT_EQ(wrong, 0);
  EXPECT_GT(frames, 1);
  // The check did run: every engine type has its result.
  uint32_t supported = 0;
  DWORD size = sizeof supported;
  EXPECT_EQ(
      RegGetValueW(HKEY_CURRENT_USER,
                   u"SOFTWARE\\Orvane\\YRA Client\\Engine\\Configuration\\Advanced\\Modules\\GfxRender\\RenderCaps\\"
                   u"Microsoft Basic Render Driver\\ALL_ENGINES",
                   u"Supported", RRF_RT_REG_DWORD, nullptr, &supported, &size),
      ERROR_SUCCESS);
  EXPECT_EQ(supported, 1u);
  // The session goes on after the check, and closes as it would have without it.
  Play(server::Stream().Fill({0xFF, 0, 0}, {10, 10, 30, 30}).EndOfFrame().Take());
  EXPECT_EQ(WindowAt(20, 20), 0xFF0000u);
  EXPECT_EQ(engine_->Close(), engine::status::kSuccess);
  EXPECT_TRUE(engine_->ErrorCodes().empty());
  EXPECT_EQ(engine_->BlocksOutstanding(), 0u);
}

}  // namespace
}  // namespace driver_test
