#pragma once
// The control of capability probing as the host and the session see it: the host asks for a probe (the renderer
// self-check on its thread, then the decoder probe as a task) or drops it; the first session opened afterwards
// waits for the probe and takes its codec switches and super-resolution support from it.
// The process-wide runner is guarded by one lock, so the two exports and a session open may overlap; nothing
// thrown inside leaves these functions.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "probing/decoders/decoder_caps.h"
#include "win32/registry.h"

struct QxSessionContext;

inline constexpr char16_t kGraphicsPolicyKey[] = u"Software\\Policies\\Orvane\\YRA Client\\Graphics Engine";
// A session codec needs this rate on the Yuv420 stream test.
inline constexpr uint32_t kTargetFramesPerSecond = 60;
inline constexpr uint32_t kSessionColourFormats = 15;

class DecoderCapsRunner {
 public:
  DecoderCapsRunner() = default;
  ~DecoderCapsRunner();
  DecoderCapsRunner(const DecoderCapsRunner&) = delete;
  DecoderCapsRunner& operator=(const DecoderCapsRunner&) = delete;

  void QueryDecodeCapability();
  void SetDecodeCapabilityImpl(QxSessionContext* session);
  void ReleaseAsyncTask();
  void ReadDisablePolicies();
  static bool ValidateInputFiles();
  void RunProbe();
  void DeleteProbe() { probe_.reset(); }

 private:
  std::unique_ptr<ovn::gfx::decoder::IDecoderCaps> probe_;
  std::future<void> probeTask_;
  bool probeCompleted_ = false;
  bool disableDecoderCaps_ = false;
  bool disableDecoderCapsCache_ = false;
};

struct PolicyDword {
  const char16_t* name;
  uint32_t* target;
};

// Reads each value that the key holds into its target; true when at least one was read. A value that is not a
// 32-bit number counts as absent.
bool ReadPolicyDwords(HKEY hive, const char16_t* subKey, REGSAM access, std::span<const PolicyDword> values);
bool IsSelfCheckEnabled();
// Writes both session codec switches from the HKLM codec policies, each absent one being probeCompleted; true when
// at least one of the two policies exists.
bool ApplyCodecPolicies(QxSessionContext* session, bool probeCompleted);

// The driver's two probe exports.
VDQX_EXPORT void QueryDecodeCapability();
VDQX_EXPORT void StopDecodeCapability();
// Called by the session open, after its settings are read and before its capabilities are built.
void SetDecodeCapability(QxSessionContext* session);

// The renderer self-check that QueryDecodeCapability runs first when it is enabled; replaceable so that the
// probe can run where no renderer is built in. Null: no self-check.
using RendererSelfCheck = void (*)();
RendererSelfCheck& RendererSelfCheckStep();
