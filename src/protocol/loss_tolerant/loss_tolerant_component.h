#pragma once
// The lossy path: the server cuts a block of ordinary commands (a frame) into fragments, each sent in a
// LOSS_TOLERANT_PAYLOAD, possibly LZ-compressed and possibly depending on an earlier payload. The component drops
// repeated payloads, holds those whose predecessor has not been applied, collects each frame's fragments, asks for
// missing ones on a 10 ms tick, decodes a complete frame, dispatches its commands and acknowledges it.
//
// One per session, owned by the session resources (made at INIT and at a sync point, freed with them). Payloads are
// processed on the command thread while it parses, the tick on an engine timer thread; both hold lock_, which comes
// before QxProtocolMutex (the frame's handlers take that one). Nothing here may destroy the component while a frame
// is dispatched: INIT, SYNC_POINT and payloads are refused inside a frame.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "base/byte_reader.h"
#include "display/codecs/lz_codec.h"
#include "protocol/loss_tolerant/applied_frames.h"
#include "protocol/loss_tolerant/loss_tolerant_packet.h"
#include "protocol/platform_timer.h"
#include "protocol/session_context.h"

struct QxSessionContext;
struct QxCommandStream;

// Payload flags.
namespace loss_tolerant_flag {
inline constexpr uint32_t kAnyFrameId = 1u << 0;
inline constexpr uint32_t kDependency = 1u << 1;
inline constexpr uint32_t kBase = 1u << 2;
inline constexpr uint32_t kCompressed = 1u << 3;
inline constexpr uint32_t kAnnouncement = 1u << 4;
inline constexpr uint32_t kNoFeed = 1u << 5;
}  // namespace loss_tolerant_flag

// What the component holds at most: beyond these, a payload is dropped and its sequence forgotten, so that the
// server's resend is taken once there is room again.
struct LossTolerantLimits {
  uint32_t maxAssemblies = 256;
  uint32_t maxPendingPayloads = 4096;
  uint64_t maxHeldBytes = 64u << 20;    // fragments, slots, waiting payloads and a decode's buffers together
  uint32_t maxFrameOutput = 32u << 20;  // a frame's decoded length
  uint32_t maxFailedFrames = 10000;     // keys of frames that failed to decode, kept so they are not collected again
};

class LossTolerantComponent {
 public:
  static constexpr uint32_t kTickPeriodMs = 10;

  explicit LossTolerantComponent(QxSessionContext& session, LossTolerantLimits limits = {});
  ~LossTolerantComponent();
  LossTolerantComponent(const LossTolerantComponent&) = delete;
  LossTolerantComponent& operator=(const LossTolerantComponent&) = delete;

  // Reads one payload (the stream stands behind its command byte) and leaves the stream behind it. False, with
  // status 7, when the payload is malformed; status 0 otherwise.
  bool ProcessPayload(QxCommandStream& stream, uint32_t& status);
  // The timer's work: reports received fragments and asks again for those whose deadline passed.
  void Tick();

 private:
  struct FragmentSlot {
    std::vector<uint8_t> data;
    bool received = false;
    bool reported = false;
    uint32_t deadline = 0;
  };
  struct FrameAssembly {
    uint64_t key = 0;
    uint32_t frameId = 0;
    bool complete = false;
    bool dispatched = false;
    uint16_t fragmentCount = 0;
    bool compressed = false;
    uint32_t outputLength = 0;
    uint8_t codecSelector = 0;
    uint16_t seenUpTo = 0;  // one past the highest fragment index received
    bool decoded = false;
    std::unique_ptr<uint8_t[]> output;  // output length + slack bytes, only while the frame is decoded
    bool noFeed = false;
    std::vector<FragmentSlot> slots;
    uint64_t heldBytes = 0;
  };
  struct PendingPayload {
    uint32_t flags = 0;
    uint64_t dependency = 0;
    uint64_t sequence = 0;
    uint32_t frameId = 0;
    std::vector<uint8_t> body;
  };
  struct Payload {
    uint32_t flags = 0;
    uint64_t sequence = 0;
    uint32_t frameId = 0;
    std::span<const uint8_t> body;
  };
  enum class Applied { kRejected, kDone, kDropped };

  Applied Apply(const Payload& payload, std::optional<uint64_t>& completed);
  Applied ApplyAnnouncement(const Payload& payload, base::ByteReader& body);
  Applied ApplyFragment(const Payload& payload, base::ByteReader& body, std::optional<uint64_t>& completed);
  FrameAssembly* MakeAssembly(uint64_t key, uint32_t frameId, uint16_t fragmentCount);
  void RequestGap(FrameAssembly& assembly, uint16_t index);
  void FinishIfComplete(FrameAssembly& assembly, bool base, std::optional<uint64_t>& completed);
  bool Decode(FrameAssembly& assembly);
  // fragmentBytes: the bytes of the assembly's fragments, which are joined before they are decoded.
  bool DecodeBlocks(const FrameAssembly& assembly, uint64_t fragmentBytes, uint32_t& produced,
                    std::span<uint8_t> output);
  bool Hold(FrameAssembly& assembly, uint64_t bytes);
  void RememberFailed(uint64_t key);
  void Train(std::span<const uint8_t> output);
  void DispatchFrame(std::span<const uint8_t> commands);
  void RunWaitingPayloads();
  void Forget(uint64_t sequence);
  void RememberSequence(uint64_t sequence);
  void Free(std::map<uint64_t, FrameAssembly>::iterator assembly);
  void EnsureTick();
  uint32_t Now() const;
  void SendRequests(LossTolerantPacket& packet);
  void SendAcknowledgement(LossTolerantPacket& packet);
  void Reset();

  mutable std::mutex lock_;
  QxSessionContext& session_;
  const LossTolerantLimits limits_;
  std::map<uint64_t, FrameAssembly> assemblies_;
  std::map<uint64_t, std::vector<PendingPayload>> pending_;
  size_t pendingCount_ = 0;
  uint64_t heldBytes_ = 0;
  AppliedFrames applied_;
  std::set<uint64_t> received_;
  // Complete frames whose decode failed: never dispatched nor acknowledged, and holding nothing; their later
  // fragments are skipped as those of a finished frame.
  std::set<uint64_t> failed_;
  uint32_t currentFrameId_ = 0;
  uint64_t ackCounter_ = 0;
  std::array<uint32_t, 2> decodedBytes_{};
  std::array<ovn::gfx::LzCodecHandle, 2> codec_;
  uint8_t activeCodec_ = 0;
  std::atomic<bool> ticking_{true};  // cleared before the timer is destroyed, so that a busy send gives up
  PlatformTimer tickTimer_;
};

// The payload parser's work: false with status 7 for a malformed payload, or one that comes before INIT.
bool LossTolerantProcessPayload(QxCommandStream& stream, uint32_t* status);
void LossTolerantTick(void* component);
