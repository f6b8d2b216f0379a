#include "probing/decode_capability.h"

#include <exception>
#include <mutex>
#include <new>
#include <optional>

#include "base/safe_format.h"
#include "probing/renderer/render_self_check.h"
#include "protocol/session_context.h"
#include "trace/boundary.h"
#include "trace/trace.h"
#include "win32/debug.h"

namespace {

using ovn::gfx::decoder::kCodecAv1;
using ovn::gfx::decoder::kCodecH265;
using ovn::gfx::decoder::kFormatYuv420;

constexpr REGSAM kMachinePolicyAccess = KEY_QUERY_VALUE | KEY_WOW64_64KEY;
constexpr REGSAM kUserPolicyAccess = KEY_QUERY_VALUE;
constexpr uint32_t kPolicyAbsent = 0xFFFFFFFF;
constexpr uint32_t kPolicyOn = 1;
constexpr size_t kMessageBufferSize = 1024;

constexpr char16_t kEnableSelfCheck[] = u"EnableSelfCheck";
constexpr char16_t kDisableDecoderCaps[] = u"DisableDecoderCaps";
constexpr char16_t kDisableDecoderCapsCache[] = u"DisableDecoderCapsCache";
constexpr char16_t kEnableH265[] = u"EnableH265";
constexpr char16_t kEnableAv1[] = u"EnableAV1";

std::mutex& RunnerLock() {
  static std::mutex lock;
  return lock;
}

// Guarded by RunnerLock.
std::unique_ptr<DecoderCapsRunner>& TheRunner() {
  static std::unique_ptr<DecoderCapsRunner> runner;
  return runner;
}

std::string Narrow(const char16_t* text) {
  std::string narrow;
  for (; *text; ++text) narrow.push_back(static_cast<char>(*text));
  return narrow;
}

bool ReadPolicy(HKEY key, const PolicyDword& value) {
  LSTATUS status = ERROR_SUCCESS;
  const std::optional<DWORD> data = win32::ReadRegistryDword(key, nullptr, value.name, &status);
  if (data) {
    *value.target = *data;
    return true;
  }
  if (status == ERROR_FILE_NOT_FOUND) return false;
  // The bytes of a text or a short binary value are no number: such a value is left out.
  if (status == ERROR_UNSUPPORTED_TYPE || status == ERROR_DATATYPE_MISMATCH) {
    DVQ_TRACE(DVQ_INFO, "ReadPolicyDwords: %s is not a 32-bit number", Narrow(value.name).c_str());
    return false;
  }
  DVQ_TRACE(DVQ_INFO, "ReadPolicyDwords: %s unreadable, error %u", Narrow(value.name).c_str(),
            static_cast<unsigned>(status));
  return false;
}

void ReportSlowCodec(const char* format, uint32_t framesPerSecond) {
  char message[kMessageBufferSize];
  SafeFormatA(message, sizeof message, format, "DecoderCapsRunner::SetDecodeCapabilityImpl", "SetDecodeCapabilityImpl",
              framesPerSecond);
  OutputDebugStringA(message);
  DVQ_TRACE(DVQ_INFO, "%s", message);
}

}  // namespace

bool ReadPolicyDwords(HKEY hive, const char16_t* subKey, REGSAM access, std::span<const PolicyDword> values) {
  const win32::RegistryKey key = win32::RegistryKey::Open(hive, subKey, access);
  if (!key) return false;
  bool any = false;
  for (const PolicyDword& value : values) any = ReadPolicy(key.get(), value) || any;
  return any;
}

bool IsSelfCheckEnabled() {
  uint32_t enabled = 1;
  const PolicyDword value{kEnableSelfCheck, &enabled};
  if (!ReadPolicyDwords(HKEY_LOCAL_MACHINE, kGraphicsPolicyKey, kMachinePolicyAccess, {&value, 1}))
    ReadPolicyDwords(HKEY_CURRENT_USER, kGraphicsPolicyKey, kUserPolicyAccess, {&value, 1});
  return enabled == kPolicyOn;
}

bool ApplyCodecPolicies(QxSessionContext* session, bool probeCompleted) {
  uint32_t h265 = probeCompleted ? 1 : 0;
  uint32_t av1 = h265;
  const PolicyDword values[] = {{kEnableH265, &h265}, {kEnableAv1, &av1}};
  const bool any = ReadPolicyDwords(HKEY_LOCAL_MACHINE, kGraphicsPolicyKey, kMachinePolicyAccess, values);
  session->enableH265 = h265 == kPolicyOn;
  session->enableAv1 = av1 == kPolicyOn;
  return any;
}

DecoderCapsRunner::~DecoderCapsRunner() {
  trace::AtBoundary("DecoderCapsRunner", [this] { ReleaseAsyncTask(); });
}

void DecoderCapsRunner::ReadDisablePolicies() {
  for (const auto& [hive, access] :
       {std::pair{HKEY_LOCAL_MACHINE, kMachinePolicyAccess}, std::pair{HKEY_CURRENT_USER, kUserPolicyAccess}}) {
    uint32_t disable = kPolicyAbsent;
    uint32_t disableCache = kPolicyAbsent;
    const PolicyDword values[] = {{kDisableDecoderCaps, &disable}, {kDisableDecoderCapsCache, &disableCache}};
    ReadPolicyDwords(hive, kGraphicsPolicyKey, access, values);
    if (disable != kPolicyAbsent) disableDecoderCaps_ = disable == kPolicyOn;
    if (disableCache != kPolicyAbsent) disableDecoderCapsCache_ = disableCache == kPolicyOn;
  }
}

bool DecoderCapsRunner::ValidateInputFiles() {
  return ovn::gfx::decoder::ValidateInputFiles();
}

void DecoderCapsRunner::ReleaseAsyncTask() {
  if (!probeTask_.valid()) return;
  std::future<void> task = std::move(probeTask_);
  try {
    task.get();
    probeCompleted_ = true;
  } catch (const std::exception& error) {
    // A probe that failed counts as not completed.
    DVQ_TRACE(DVQ_ERROR, "DecoderCapsRunner::RunProbe: %s", error.what());
  } catch (...) {
    DVQ_TRACE(DVQ_ERROR, "DecoderCapsRunner::RunProbe failed");
  }
}

void DecoderCapsRunner::QueryDecodeCapability() {
  ReadDisablePolicies();
  if (disableDecoderCaps_) {
    DVQ_TRACE(DVQ_INFO, "DecoderCapsRunner::QueryDecodeCapability: the decoder probe is disabled by policy");
    return;
  }
  ReleaseAsyncTask();
  probe_ = ovn::gfx::decoder::CreateDecoderCapsObject();
  if (!probe_) {
    DVQ_TRACE(DVQ_ERROR, "DecoderCapsRunner::QueryDecodeCapability: CreateDecoderCapsObject");
    return;
  }
  if (!ValidateInputFiles()) {
    DVQ_TRACE(DVQ_INFO, "DecoderCapsRunner::QueryDecodeCapability: a decoder test file is missing");
    return;
  }
  probeTask_ = std::async(std::launch::async, [this] { RunProbe(); });
}

void DecoderCapsRunner::RunProbe() {
  using namespace ovn::gfx::decoder;
  const bool cacheDisabled = disableDecoderCapsCache_;
  DecodeParamList singleFrames;
  DecodeParamList streams;
  GetDecoderTestParams(singleFrames, streams);
  if (!probe_) return;
  probe_->DecodeSingleFrame(singleFrames, cacheDisabled);
  probe_->GetSupportedCodecs(kFormatYuv420);
  for (const DecodeParam& stream : streams) {
    if (!probe_) return;
    probe_->DecodeStream({stream}, cacheDisabled);
    probe_->GetSupportedCodecs(kFormatYuv420);
  }
  if (probe_) probe_->QxsrSupport(nullptr);
}

void DecoderCapsRunner::SetDecodeCapabilityImpl(QxSessionContext* session) {
  ReleaseAsyncTask();
  if (!session) return;
  session->colourFormatSwitches = kSessionColourFormats;
  if (ApplyCodecPolicies(session, probeCompleted_)) {
    DVQ_TRACE(DVQ_INFO, "DecoderCapsRunner::SetDecodeCapabilityImpl: the codec policies decide");
    return;
  }
  if (probeCompleted_ && probe_) {
    // The reports' wording is the system's own: the number after "target fps" is the measured rate.
    const uint32_t codecs = probe_->GetSupportedCodecs(kFormatYuv420);
    const uint32_t h265 = probe_->GetFramesPerSecond(kCodecH265, kFormatYuv420);
    if (!(codecs & kCodecH265) || h265 < kTargetFramesPerSecond) {
      ReportSlowCodec("%s: %s: H265 decode is not supported or does not perform. target fps: %d\n", h265);
      session->enableH265 = 0;
    }
    const uint32_t av1 = probe_->GetFramesPerSecond(kCodecAv1, kFormatYuv420);
    if (!(codecs & kCodecAv1) || av1 < kTargetFramesPerSecond) {
      ReportSlowCodec("%s: %s: AV1 decode is not supported or does not perform. target fps: %d\n", av1);
      session->enableAv1 = 0;
    }
  }
  if (!probe_) return;
  ovn::gfx::decoder::QxsrSupportRecord support;
  probe_->QxsrSupport(&support);
  if (static_cast<uint8_t>(support.supported) == 0) return;
  QxSuperResolution& target = session->superResolution;
  std::copy(std::begin(support.parameters), std::end(support.parameters), target.parameters.begin());
  target.last = support.last;
  target.supported = 1;
}

void QueryDecodeCapability() {
  DVQ_TRACE(DVQ_ENTRYEXIT, "QueryDecodeCapability: Entry");
  trace::AtBoundary("QueryDecodeCapability", [] {
    if (IsSelfCheckEnabled())
      if (const RendererSelfCheck selfCheck = RendererSelfCheckStep()) selfCheck();
    const std::lock_guard lock(RunnerLock());
    std::unique_ptr<DecoderCapsRunner>& runner = TheRunner();
    if (!runner) runner.reset(new (std::nothrow) DecoderCapsRunner);
    if (runner) runner->QueryDecodeCapability();
  });
  DVQ_TRACE(DVQ_ENTRYEXIT, "QueryDecodeCapability: Exit");
}

void StopDecodeCapability() {
  DVQ_TRACE(DVQ_ENTRYEXIT, "StopDecodeCapability: Entry");
  trace::AtBoundary("StopDecodeCapability", [] {
    const std::lock_guard lock(RunnerLock());
    std::unique_ptr<DecoderCapsRunner> runner = std::move(TheRunner());
  });
  DVQ_TRACE(DVQ_ENTRYEXIT, "StopDecodeCapability: Exit");
}

void SetDecodeCapability(QxSessionContext* session) {
  DVQ_TRACE(DVQ_ENTRYEXIT, "SetDecodeCapability: Entry");
  trace::AtBoundary("SetDecodeCapability", [session] {
    const std::lock_guard lock(RunnerLock());
    std::unique_ptr<DecoderCapsRunner> runner = std::move(TheRunner());
    if (!runner) return;
    runner->SetDecodeCapabilityImpl(session);
    // Its destructor waits for a pending test and saves the results.
    runner->DeleteProbe();
  });
  DVQ_TRACE(DVQ_ENTRYEXIT, "SetDecodeCapability: Exit");
}

RendererSelfCheck& RendererSelfCheckStep() {
  static RendererSelfCheck step = ovn::gfx::RunRendererSelfCheck;
  return step;
}
