#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "probe_fixture.h"

namespace probing_test {
namespace {

struct SwitchRow {
  const char* situation;
  int machineH265;  // -1: no policy
  int machineAv1;
  uint32_t h265Fps;
  uint32_t av1Fps;
  bool filesPresent;
  bool disabled;
  uint32_t offered;
  bool superResolution;
};

// The resulting switches, for a session opened after a probe.
const SwitchRow kSwitchTable[] = {
    {"machine H265 on, AV1 absent, probe completed", 1, -1, 0, 0, true, false, kH265Bit | kAv1Bit, false},
    {"machine H265 off, AV1 absent, probe completed", 0, -1, 120, 120, true, false, kAv1Bit, false},
    {"machine AV1 on, H265 absent, probe not completed", -1, 1, 120, 120, false, false, kAv1Bit, false},
    {"machine H265 off, probe not completed", 0, -1, 120, 120, false, false, 0, false},
    {"no policy, both at 60 or more", -1, -1, 60, 200, true, false, kH265Bit | kAv1Bit, true},
    {"no policy, H265 at 59", -1, -1, 59, 60, true, false, kAv1Bit, true},
    {"no policy, AV1 not supported", -1, -1, 90, 0, true, false, kH265Bit, true},
    {"no policy, a test file missing", -1, -1, 120, 120, false, false, 0, true},
    {"no policy, probe disabled", -1, -1, 120, 120, true, true, 0, false},
};

TEST_F(ProbeTest, EachSituationGivesItsRowOfCodecSwitches) {
  for (const SwitchRow& row : kSwitchTable) {
    SCOPED_TRACE(row.situation);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kGraphicsPolicyKey);
    if (row.machineH265 >= 0) SetPolicy(HKEY_LOCAL_MACHINE, u"EnableH265", row.machineH265);
    if (row.machineAv1 >= 0) SetPolicy(HKEY_LOCAL_MACHINE, u"EnableAV1", row.machineAv1);
    SetPolicy(HKEY_LOCAL_MACHINE, u"DisableDecoderCaps", row.disabled ? 1 : 0);
    CacheAll(120, row.h265Fps, row.av1Fps);
    filesPresent_ = row.filesPresent;
    library_->qxsrFlag = 1;

    QueryDecodeCapability();
    const auto session = SessionWithSettings();
    SetDecodeCapability(session.get());

    EXPECT_EQ(OfferedCodecs(*session), row.offered);
    EXPECT_EQ(session->colourFormatSwitches, 15u);
    EXPECT_EQ(session->superResolution.supported, row.superResolution ? 1 : 0);
    if (row.superResolution) {
      EXPECT_EQ(session->superResolution.parameters[0], 3);
      EXPECT_EQ(session->superResolution.parameters[6], 9);
      EXPECT_EQ(session->superResolution.last, 77u);
    }
  }
}

TEST_F(ProbeTest, WithoutAProbeTheSessionKeepsItsSettings) {
  const auto session = SessionWithSettings();
  SetDecodeCapability(session.get());
  EXPECT_EQ(OfferedCodecs(*session), kH265Bit | kAv1Bit);
  EXPECT_EQ(session->colourFormatSwitches, 1u);
}

TEST_F(ProbeTest, OnlyTheFirstSessionAfterAProbeTakesItsResults) {
  CacheAll(120, 30, 30);
  QueryDecodeCapability();
  const auto first = SessionWithSettings();
  SetDecodeCapability(first.get());
  const auto second = SessionWithSettings();
  SetDecodeCapability(second.get());
  EXPECT_EQ(OfferedCodecs(*first), 0u);
  EXPECT_EQ(OfferedCodecs(*second), kH265Bit | kAv1Bit);
}

TEST_F(ProbeTest, MachinePoliciesDecideOverUserOnes) {
  CacheAll(120, 120, 120);
  // The user may not switch a codec on or off by policy, and the machine's self-check setting wins.
  SetPolicy(HKEY_CURRENT_USER, u"EnableH265", 0);
  // The user's DisableDecoderCaps overrides the machine's.
  SetPolicy(HKEY_LOCAL_MACHINE, u"DisableDecoderCaps", 1);
  SetPolicy(HKEY_CURRENT_USER, u"DisableDecoderCaps", 0);
  QueryDecodeCapability();
  const auto session = SessionWithSettings();
  SetDecodeCapability(session.get());
  EXPECT_EQ(OfferedCodecs(*session), kH265Bit | kAv1Bit);
  EXPECT_EQ(session->superResolution.supported, 0);
}

TEST_F(ProbeTest, PoliciesThatAreNoNumberCountAsAbsent) {
  CacheAll(120, 120, 120);
  const char16_t text[] = u"1";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kGraphicsPolicyKey, u"EnableH265", REG_SZ, text, sizeof text),
            ERROR_SUCCESS);
  const uint64_t wide = 0;
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kGraphicsPolicyKey, u"EnableAV1", REG_QWORD, &wide, sizeof wide),
            ERROR_SUCCESS);
  SetPolicy(HKEY_LOCAL_MACHINE, u"DisableDecoderCaps", 0xFFFFFFFF);
  QueryDecodeCapability();
  const auto session = SessionWithSettings();
  SetDecodeCapability(session.get());
  // Neither codec policy counted, so the probe decided, and it ran despite the stored 0xFFFFFFFF.
  EXPECT_EQ(OfferedCodecs(*session), kH265Bit | kAv1Bit);
  EXPECT_EQ(session->superResolution.supported, 0);
}

TEST_F(ProbeTest, SelfCheckFollowsTheFirstHiveThatHoldsItsPolicy) {
  EXPECT_TRUE(IsSelfCheckEnabled());
  SetPolicy(HKEY_CURRENT_USER, u"EnableSelfCheck", 0);
  EXPECT_FALSE(IsSelfCheckEnabled());
  SetPolicy(HKEY_LOCAL_MACHINE, u"EnableSelfCheck", 1);
  EXPECT_TRUE(IsSelfCheckEnabled());
}

TEST_F(ProbeTest, ANullSessionOnlyEndsTheProbe) {
  QueryDecodeCapability();
  SetDecodeCapability(nullptr);
  const auto session = SessionWithSettings();
  SetDecodeCapability(session.get());
  EXPECT_EQ(session->colourFormatSwitches, 1u);
}

// A probe whose process dies in the middle of a test leaves the run state started: later probes on this adapter
// measure nothing, so the session offers neither codec, until the cache is disabled.
TEST_F(ProbeTest, AProbeKilledHalfWayStopsLaterProbes) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    library_->onStream = [] { std::this_thread::sleep_for(std::chrono::hours(1)); };
    QueryDecodeCapability();
    const auto session = SessionWithSettings();
    SetDecodeCapability(session.get());
    ::_exit(0);
  }
  DecoderCapsCache cache;
  for (int i = 0; i < 500 && library_->streams == 0; ++i) {
    // The child has reached its first stream test once its single-frame result is saved.
    DecodeResultMap saved;
    cache.ReadDecoderSupport(saved);
    if (saved[kCodecH265].count(kFormatYuv444_8Bit) && cache.ReadRunState() == ovn::gfx::kRunStateStarted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(cache.ReadRunState(), ovn::gfx::kRunStateStarted);

  QueryDecodeCapability();
  const auto session = SessionWithSettings();
  SetDecodeCapability(session.get());
  EXPECT_EQ(OfferedCodecs(*session), 0u);
  EXPECT_EQ(library_->streams, 0);

  SetPolicy(HKEY_CURRENT_USER, u"DisableDecoderCapsCache", 1);
  QueryDecodeCapability();
  const auto measured = SessionWithSettings();
  SetDecodeCapability(measured.get());
  EXPECT_EQ(library_->streams, 3);
  EXPECT_EQ(cache.ReadRunState(), ovn::gfx::kRunStateStarted);
}

}  // namespace
}  // namespace probing_test
