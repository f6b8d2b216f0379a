/*
 * Takes lossy payloads from the command stream and turns them back into runs of commands.
 * ProcessPayload filters repeats and unmet dependencies, then Apply either prepares empty
 * assemblies from an announcement or stores one fragment. The fragment that fills the last slot
 * triggers decoding, dispatch, acknowledgement and release in one call, after which payloads
 * waiting on that key are run. Tick works on the same assemblies from the timer, under the same
 * lock, and only sends reports and requests. Memory is charged to heldBytes_ as it is taken and
 * given back by Free or when a waiting payload is run, so each change to either side needs its
 * counterpart.
 */
#include "protocol/loss_tolerant/loss_tolerant_component.h"

#include <algorithm>
#include <new>

#include "display/metrics.h"
#include "protocol/command_stream.h"
#include "protocol/dispatcher.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "protocol/upstream/upstream_send_scope.h"
#include "trace/trace.h"

namespace {

namespace flag = loss_tolerant_flag;

constexpr uint32_t kHeaderBytes = 15;  // the command byte, sequence, flags and length
// A u64 key, a u16 fragment count and a u32 output length: 8 + 2 + 4.
constexpr uint32_t kAnnouncedFrameBytes = 14;
constexpr size_t kMaxReceivedSequences = 10000;
constexpr uint32_t kMinFirstDeadlineMs = 50;
constexpr uint32_t kMsPerFragment = 4;
constexpr uint32_t kRetryMs = 100;
constexpr uint32_t kOutputSlack = 1024;
constexpr size_t kZeroedOutputBytes = 10;
constexpr uint32_t kTrainingPiece = 16384;

// Both contexts are opened alike, so that either can take the other's state.
constexpr uint32_t kLzWindow = 0x80000;
constexpr uint32_t kLzHashSize = 0x20000;
constexpr uint32_t kLzBlockLimit = 16384;
constexpr int32_t kLzModels = 1;
constexpr uint32_t kLzPeriod = 256;

// The signed difference keeps the comparison right when the 32-bit clock wraps: with deadline
// 0xFFFFFFF6 and now 5 the difference is 15, so it has passed, where a plain now >= deadline would
// say no. It holds as long as the two lie less than 2^31 ms apart.
bool DeadlinePassed(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(now - deadline) >= 0;
}

}  // namespace

LossTolerantComponent::LossTolerantComponent(QxSessionContext& session, LossTolerantLimits limits)
    : session_(session), limits_(limits) {
  Reset();
}

LossTolerantComponent::~LossTolerantComponent() {
  // Without the lock: the engine waits for a tick that is running, and that tick holds the lock.
  ticking_ = false;
  tickTimer_.Destroy();
}

// Leaves no timer running; the next payload starts one through EnsureTick.
void LossTolerantComponent::Reset() {
  tickTimer_.Destroy();
  assemblies_.clear();
  pending_.clear();
  pendingCount_ = 0;
  heldBytes_ = 0;
  received_.clear();
  failed_.clear();
  // Key 0 counts as complete from the start, and keys at or below the base are skipped, so the
  // first key that can be collected is 1.
  applied_.RestartAt(0);
  activeCodec_ = 0;
  // 0 stands for no frame id accepted yet; ApplyAnnouncement tests for it.
  currentFrameId_ = 0;
  ackCounter_ = 0;
  decodedBytes_ = {};
  for (auto& codec : codec_)
    codec = ovn::gfx::LzCodecOpen(true, kLzWindow, kLzHashSize, kLzBlockLimit, kLzModels, kLzPeriod);
}

// Without a platform clock the time stays at 0. Deadlines are set ahead of it and so never pass:
// the tick then still reports received fragments, but missing ones are requested only by
// RequestGap.
uint32_t LossTolerantComponent::Now() const {
  const auto time = PlatformEntry(session_.platform, &PlatformLayerInterface::getTime);
  return time ? time() : 0;
}

// Called for each payload, so a timer that failed to start is tried again with the next one, while
// the payload itself is processed either way.
void LossTolerantComponent::EnsureTick() {
  if (tickTimer_) return;
  if (!tickTimer_.Start(session_.platform, this, LossTolerantTick, kTickPeriodMs))
    DVQ_TRACE(DVQ_ERROR, "LossTolerantProcessPayload: no tick timer");
}

bool LossTolerantComponent::ProcessPayload(QxCommandStream& stream, uint32_t& status) {
  const std::lock_guard guard(lock_);
  status = kQxParseFailed;
  base::ByteReader& in = stream.reader;
  EnsureTick();
  Payload payload;
  uint16_t length = 0;
  if (!in.ReadU64(payload.sequence) || !in.ReadU32(payload.flags) || !in.ReadU16(length)) return false;
  // The length counts the 15 header bytes, so a length of 40 leaves 25 bytes to read. The lower
  // bound has to be tested first, because the unsigned subtraction would wrap for a shorter
  // length.
  if (length < kHeaderBytes || length - kHeaderBytes > in.Remaining()) return false;
  std::span<const uint8_t> rest;
  // Takes the whole payload off the outer stream before anything in it is judged, so each later
  // return, early or not, leaves the stream at the next command.
  in.ReadBytes(length - kHeaderBytes, rest);
  base::ByteReader body(rest);

  // A repeat is a success, not an error: the bytes are skipped and parsing goes on.
  if (received_.contains(payload.sequence)) {
    status = kQxDone;
    return true;
  }
  if (!(payload.flags & flag::kAnnouncement))
    ovn::gfx::RecordUnreliablePacket(static_cast<uint32_t>(payload.sequence), 1, 0);
  // Remembered before the outcome is known; the paths below that drop the payload take it back
  // with Forget.
  RememberSequence(payload.sequence);

  uint64_t dependency = 0;
  const bool depends = payload.flags & flag::kDependency;
  if ((depends && !body.ReadU64(dependency)) || !body.ReadU32(payload.frameId)) return false;
  payload.body = body.Rest();
  status = kQxDone;

  // A payload of another frame id is dropped quietly. Its sequence is forgotten, so the same
  // payload can be taken later, once its id has become the current one.
  if (!(payload.flags & flag::kAnyFrameId) && payload.frameId != currentFrameId_) {
    Forget(payload.sequence);
    return true;
  }
  if (depends) {
    // The two kinds wait for different things. With base 10 and keys 11 and 12 complete, a base
    // payload depending on 12 runs and one depending on 13 waits, whereas a payload without the
    // base flag waits here until the base itself has reached its dependency.
    const bool waits =
        (payload.flags & flag::kBase) ? !applied_.CompleteUpTo(dependency) : applied_.Base() < dependency;
    if (waits) {
      if (pendingCount_ >= limits_.maxPendingPayloads || heldBytes_ + payload.body.size() > limits_.maxHeldBytes) {
        Forget(payload.sequence);
        return true;
      }
      // The body is copied because the span only views the stream's bytes, which need not outlive
      // this call. Several payloads may wait on one key, hence a list per key and a separate
      // count.
      pending_[dependency].push_back({payload.flags, dependency, payload.sequence, payload.frameId,
                                      std::vector<uint8_t>(payload.body.begin(), payload.body.end())});
      ++pendingCount_;
      heldBytes_ += payload.body.size();
      return true;
    }
  }
  std::optional<uint64_t> completed;
  const Applied result = Apply(payload, completed);
  if (result == Applied::kRejected) {
    status = kQxParseFailed;
    return false;
  }
  if (result == Applied::kDropped) Forget(payload.sequence);
  // Run only after this payload's own result has been settled, and only when a frame was
  // completed, since nothing else moves applied_.
  if (completed) RunWaitingPayloads();
  return true;
}

// Past the bound the lowest quarter goes at once: at 10001 entries 2500 are erased and 7501 stay,
// so trimming is rare and the newest sequences are kept. A repeat of an erased sequence is no
// longer recognised here.
void LossTolerantComponent::RememberSequence(uint64_t sequence) {
  received_.insert(sequence);
  if (received_.size() <= kMaxReceivedSequences) return;
  auto end = received_.begin();
  std::advance(end, received_.size() / 4);
  received_.erase(received_.begin(), end);
}

void LossTolerantComponent::Forget(uint64_t sequence) {
  received_.erase(sequence);
}

// Shared by payloads fresh from the stream and those that waited, so checks made only in
// ProcessPayload, such as the frame id, are not repeated for the latter.
LossTolerantComponent::Applied LossTolerantComponent::Apply(const Payload& payload,
                                                            std::optional<uint64_t>& completed) {
  base::ByteReader body(payload.body);
  if (payload.flags & flag::kAnnouncement) return ApplyAnnouncement(payload, body);
  return ApplyFragment(payload, body, completed);
}

// Creates assemblies before any of their fragments arrive. Their slots get deadlines at once, so
// the tick can ask for a frame even if all its fragments were lost.
LossTolerantComponent::Applied LossTolerantComponent::ApplyAnnouncement(const Payload& payload,
                                                                        base::ByteReader& body) {
  uint8_t count = 0;
  // CanHold covers all the records up front, which is why the reads in the loop are not checked
  // one by one.
  if (!body.ReadU8(count) || !body.CanHold(count, kAnnouncedFrameBytes)) return Applied::kRejected;
  // Happens while no id has been accepted. Clearing received_ also drops this announcement's own
  // sequence, so a repeat of it is applied again; by then the id is set and the frames it already
  // created are skipped.
  if (currentFrameId_ == 0 && (payload.flags & flag::kAnyFrameId)) {
    currentFrameId_ = payload.frameId;
    received_.clear();
    LossTolerantPacket packet;
    packet.FrameId(payload.frameId);
    SendAcknowledgement(packet);
  }
  Applied result = Applied::kDone;
  for (uint8_t i = 0; i < count; ++i) {
    uint64_t key = 0;
    uint16_t fragmentCount = 0;
    uint32_t outputLength = 0;
    body.ReadU64(key);
    body.ReadU16(fragmentCount);
    // Read to step over the field; an assembly takes its output length from its fragments.
    body.ReadU32(outputLength);
    if (fragmentCount == 0 || key <= applied_.Base() || assemblies_.contains(key) || failed_.contains(key)) continue;
    // One frame without room marks the whole announcement as dropped, yet the loop goes on. When
    // it is resent, frames that got an assembly are passed over and the others get another chance.
    if (!MakeAssembly(key, payload.frameId, fragmentCount)) result = Applied::kDropped;
  }
  return result;
}

LossTolerantComponent::Applied LossTolerantComponent::ApplyFragment(const Payload& payload, base::ByteReader& body,
                                                                    std::optional<uint64_t>& completed) {
  uint64_t key = 0;
  uint16_t fragmentCount = 0, index = 0, fragmentLength = 0;
  uint32_t outputLength = 0;
  uint8_t codecSelector = 0;
  std::span<const uint8_t> fragment;
  if (!body.ReadU64(key) || !body.ReadU16(fragmentCount) || !body.ReadU16(index) || !body.ReadU32(outputLength) ||
      !body.ReadU8(codecSelector) || !body.ReadU16(fragmentLength) || !body.ReadBytes(fragmentLength, fragment))
    return Applied::kRejected;
  // Since the index must be below the count, this also refuses a count of 0.
  if (index >= fragmentCount || outputLength > limits_.maxFrameOutput) return Applied::kRejected;

  auto found = assemblies_.find(key);
  // Keys at or below the base and keys that failed are not collected again. Answering kDone keeps
  // the sequence remembered.
  if ((found != assemblies_.end() && found->second.complete) || key <= applied_.Base() || failed_.contains(key))
    return Applied::kDone;
  FrameAssembly* assembly =
      found != assemblies_.end() ? &found->second : MakeAssembly(key, payload.frameId, fragmentCount);
  if (!assembly) return Applied::kDropped;
  // The slots were sized by the announcement or by the first fragment, and this payload may state
  // another count, so the index is checked against the assembly too.
  if (index >= assembly->fragmentCount) return Applied::kRejected;

  FragmentSlot& slot = assembly->slots[index];
  // The first copy of a fragment wins. A second one under another sequence is neither stored nor
  // charged, but still refreshes the frame's fields below.
  if (!slot.received) {
    if (heldBytes_ + fragment.size() > limits_.maxHeldBytes) return Applied::kDropped;
    slot.data.assign(fragment.begin(), fragment.end());
    slot.received = true;
    assembly->heldBytes += fragment.size();
    heldBytes_ += fragment.size();
  }
  assembly->codecSelector = codecSelector;
  assembly->outputLength = outputLength;
  assembly->compressed = payload.flags & flag::kCompressed;
  assembly->noFeed = payload.flags & flag::kNoFeed;
  // Must come before seenUpTo moves. With seenUpTo 2 and index 5, fragments 2, 3 and 4 are
  // requested and seenUpTo becomes 6.
  if (index > assembly->seenUpTo) RequestGap(*assembly, index);
  assembly->seenUpTo = std::max<uint16_t>(assembly->seenUpTo, index + 1);
  // May free the assembly, so neither it nor the slot may be touched afterwards.
  FinishIfComplete(*assembly, payload.flags & flag::kBase, completed);
  return Applied::kDone;
}

// Returns null when there is no room, which callers turn into kDropped. The pointer stays valid
// while other frames come and go, because map nodes do not move; only freeing this frame ends it.
LossTolerantComponent::FrameAssembly* LossTolerantComponent::MakeAssembly(uint64_t key, uint32_t frameId,
                                                                          uint16_t fragmentCount) {
  const uint64_t slotBytes = uint64_t{fragmentCount} * sizeof(FragmentSlot);
  if (assemblies_.size() >= limits_.maxAssemblies || heldBytes_ + slotBytes > limits_.maxHeldBytes) {
    DVQ_TRACE(DVQ_WARNING, "LossTolerantProcessPayload: no room for frame %llu", static_cast<unsigned long long>(key));
    return nullptr;
  }
  FrameAssembly& assembly = assemblies_[key];
  assembly.key = key;
  assembly.frameId = frameId;
  assembly.fragmentCount = fragmentCount;
  // The first deadline grows with the frame: 10 fragments get the minimum of 50 ms, 100 fragments
  // get 400 ms.
  const uint32_t deadline = Now() + std::max<uint32_t>(kMsPerFragment * fragmentCount, kMinFirstDeadlineMs);
  assembly.slots.resize(fragmentCount);
  for (FragmentSlot& slot : assembly.slots) slot.deadline = deadline;
  assembly.heldBytes = slotBytes;
  heldBytes_ += slotBytes;
  return &assembly;
}

// Gives back all that was charged to the frame (slots, fragments and decode buffers) and
// invalidates references to it.
void LossTolerantComponent::Free(std::map<uint64_t, FrameAssembly>::iterator assembly) {
  heldBytes_ -= assembly->second.heldBytes;
  assemblies_.erase(assembly);
}

void LossTolerantComponent::RequestGap(FrameAssembly& assembly, uint16_t index) {
  const uint32_t deadline = Now() + kRetryMs;
  LossTolerantPacket packet;
  for (uint16_t gap = assembly.seenUpTo; gap < index; ++gap) {
    FragmentSlot& slot = assembly.slots[gap];
    if (slot.received) continue;
    packet.Fragment(LossTolerantPacket::Record::kMissing, assembly.key, gap);
    // Pushes the deadline out so that the tick does not ask for the same fragment again within 100
    // ms.
    slot.deadline = deadline;
    // A fragment record takes 11 bytes after a 12-byte header, so the packet is cut at its 81st
    // record, with 903 bytes. That also keeps the record count well within its 8-bit field.
    if (packet.Size() > LossTolerantPacket::kCutBytes) SendRequests(packet);
  }
  if (!packet.Empty()) SendRequests(packet);
}

void LossTolerantComponent::FinishIfComplete(FrameAssembly& assembly, bool base, std::optional<uint64_t>& completed) {
  if (!std::all_of(assembly.slots.begin(), assembly.slots.end(), [](const FragmentSlot& s) { return s.received; }))
    return;
  // Completion is recorded before decoding, so payloads waiting on this key are released even if
  // the decode fails.
  assembly.complete = true;
  completed = assembly.key;
  applied_.Add(assembly.key);
  if (base) {
    applied_.RestartAt(assembly.key);
    // Failed keys up to the new base need no entry any more, as the base check already turns their
    // fragments away.
    failed_.erase(failed_.begin(), failed_.upper_bound(assembly.key));
  }
  bool decoded = false;
  try {
    decoded = Decode(assembly);
  } catch (const std::bad_alloc&) {
    DVQ_TRACE(DVQ_ERROR, "LossTolerant: no memory to decode frame %llu", static_cast<unsigned long long>(assembly.key));
  }
  if (!decoded) {
    // Not dispatched and not acknowledged, as a frame that failed stays; only its key is kept.
    RememberFailed(assembly.key);
    Free(assemblies_.find(assembly.key));
    return;
  }
  if (!assembly.dispatched && assembly.output) {
    assembly.dispatched = true;
    // Only the decoded length is handed on, without the slack behind it. The commands are read
    // straight from the assembly's buffer, so the assembly must live until this returns.
    DispatchFrame({assembly.output.get(), assembly.outputLength});
  }
  LossTolerantPacket packet;
  // The flag tells the server whether the output was fed to the codec state, which is skipped for
  // a frame marked kNoFeed.
  packet.FrameDone(assembly.key, !assembly.noFeed);
  SendAcknowledgement(packet);
  Free(assemblies_.find(assembly.key));
}

void LossTolerantComponent::RememberFailed(uint64_t key) {
  failed_.insert(key);
  if (failed_.size() <= limits_.maxFailedFrames) return;
  auto end = failed_.begin();
  // At least one key goes even under a tiny limit: with a limit of 2, three keys give 3 / 4 = 0,
  // raised to 1.
  std::advance(end, std::max<size_t>(failed_.size() / 4, 1));
  failed_.erase(failed_.begin(), end);
}

// A decode's buffers count against the held bytes as the fragments do, and go with the assembly.
bool LossTolerantComponent::Hold(FrameAssembly& assembly, uint64_t bytes) {
  // On refusal, earlier charges stay on the assembly; FinishIfComplete frees a frame that did not
  // decode and returns them then.
  if (heldBytes_ + bytes > limits_.maxHeldBytes) {
    DVQ_TRACE(DVQ_ERROR, "LossTolerant: no room to decode frame %llu (%llu bytes)",
              static_cast<unsigned long long>(assembly.key), static_cast<unsigned long long>(bytes));
    return false;
  }
  assembly.heldBytes += bytes;
  heldBytes_ += bytes;
  return true;
}

bool LossTolerantComponent::Decode(FrameAssembly& assembly) {
  if (assembly.decoded) return false;
  assembly.decoded = true;
  // The two contexts take turns: activeCodec_ decodes while Train feeds the other. A frame naming
  // a different selector makes them change roles, and the clone has to come before activeCodec_ is
  // switched, as its arguments are picked by the old value.
  if (assembly.codecSelector != activeCodec_) {
    const uint8_t other = activeCodec_ ^ 1;
    if (codec_[activeCodec_] && codec_[other]) ovn::gfx::LzCodecCloneState(*codec_[activeCodec_], *codec_[other]);
    activeCodec_ = other;
  }
  // Serves as an early completeness test for uncompressed frames and as the size of the joined
  // copy, charged through Hold, for compressed ones.
  uint64_t fragmentBytes = 0;
  for (const FragmentSlot& slot : assembly.slots) fragmentBytes += slot.data.size();
  // Uncompressed fragments are the output itself: too few of them fail before anything is allocated.
  if (!assembly.compressed && fragmentBytes < assembly.outputLength) {
    DVQ_TRACE(DVQ_ERROR, "LossTolerant: frame %llu has %llu of its %u bytes",
              static_cast<unsigned long long>(assembly.key), static_cast<unsigned long long>(fragmentBytes),
              assembly.outputLength);
    return false;
  }
  const size_t outputSize = size_t{assembly.outputLength} + kOutputSlack;
  // Charged before allocating, so the limit is applied before the memory is taken.
  if (!Hold(assembly, outputSize)) return false;
  assembly.output = std::make_unique_for_overwrite<uint8_t[]>(outputSize);
  const std::span<uint8_t> output(assembly.output.get(), outputSize);
  // The slack guarantees room for these bytes even when the output length is 0.
  std::fill_n(output.begin(), kZeroedOutputBytes, 0);
  uint32_t produced = 0;
  if (!assembly.compressed) {
    for (const FragmentSlot& slot : assembly.slots) {
      // Surplus input is clipped at the end of the buffer, so the subtraction cannot go below
      // zero. For an output length of 1000 the buffer has 2024 bytes; of two 1500-byte fragments
      // the second gives 524.
      const size_t take = std::min(slot.data.size(), outputSize - produced);
      std::copy_n(slot.data.begin(), take, output.begin() + produced);
      produced += static_cast<uint32_t>(take);
    }
  } else if (!Hold(assembly, fragmentBytes) || !DecodeBlocks(assembly, fragmentBytes, produced, output)) {
    return false;
  }
  if (produced < assembly.outputLength) {
    DVQ_TRACE(DVQ_ERROR, "LossTolerant: frame %llu gave %u of %u bytes", static_cast<unsigned long long>(assembly.key),
              produced, assembly.outputLength);
    return false;
  }
  // Uncompressed frames are fed too, so that the history covers them as well. The slack is left
  // out, since it is not part of the frame.
  if (!assembly.noFeed) Train(output.first(assembly.outputLength));
  return true;
}

// The fragments joined are blocks {u16 decoded length, block}; the next block starts where the decoder stopped.
bool LossTolerantComponent::DecodeBlocks(const FrameAssembly& assembly, uint64_t fragmentBytes, uint32_t& produced,
                                         std::span<uint8_t> output) {
  std::vector<uint8_t> joined;
  joined.reserve(fragmentBytes);
  for (const FragmentSlot& slot : assembly.slots) joined.insert(joined.end(), slot.data.begin(), slot.data.end());
  const ovn::gfx::LzCodecContext* codec = codec_[activeCodec_].get();
  base::ByteReader blocks(joined);
  uint16_t blockLength = 0;
  // Also ends when no further block header can be read. True therefore does not mean that the
  // frame is full; Decode compares the produced length itself.
  while (produced < assembly.outputLength && blocks.ReadU16(blockLength)) {
    // Keeps produced at or below the output length, so the subtraction here never wraps.
    if (blockLength > assembly.outputLength - produced) return false;
    uint32_t consumed = 0;
    const int32_t result =
        ovn::gfx::LzDecodeBlockToBuffer(codec, blocks.Rest(), blockLength, &consumed, output.subspan(produced));
    if (result < 0) {
      DVQ_TRACE(DVQ_ERROR, "LossTolerant: block of frame %llu failed with %d",
                static_cast<unsigned long long>(assembly.key), result);
      return false;
    }
    produced += blockLength;
    if (!blocks.Skip(consumed)) return false;
  }
  return true;
}

// Runs the encoder without an output buffer, just for its effect on the context that is not
// decoding. If each piece is consumed whole, 40000 bytes go in as 16384, 16384 and 7232.
void LossTolerantComponent::Train(std::span<const uint8_t> output) {
  const uint8_t trained = activeCodec_ ^ 1;
  ovn::gfx::LzCodecContext* codec = codec_[trained].get();
  if (!codec) return;
  while (!output.empty()) {
    const auto piece = output.first(std::min<size_t>(output.size(), kTrainingPiece));
    uint32_t consumed = 0;
    bool headerWritten = false;
    // Stopping when nothing was consumed keeps the loop from running forever on the same piece.
    if (ovn::gfx::LzEncode(codec, piece, nullptr, 0, &consumed, &headerWritten) < 0 || consumed == 0) return;
    decodedBytes_[trained] += consumed;
    output = output.subspan(consumed);
  }
}

// The frame's commands run on the outer stream's last point and leave theirs behind; its cursor, command and the
// buffer's frame flags are the outer command's again afterwards. An error inside does not fail the payload.
void LossTolerantComponent::DispatchFrame(std::span<const uint8_t> commands) {
  // The nested dispatch works on the session's own stream and fields, so the outer values are
  // copied here and put back below.
  const QxCommandStream outer = session_.commandStream;
  const uint8_t outerCommand = session_.currentCommand;
  const uint8_t frameEnded = session_.frameEnded, frameDrewAtEnd = session_.frameDrewAtEnd;
  session_.insideLossTolerantFrame = 1;
  if (!QxPrepareAndDispatch(session_, commands.data(), static_cast<uint32_t>(commands.size()), 0, nullptr))
    DVQ_TRACE(DVQ_ERROR, "LossTolerant: a frame failed with status %u", session_.protocolStatus.load());
  session_.insideLossTolerantFrame = 0;
  // Has to be read before the outer stream is restored over it.
  const QxPoint last = session_.commandStream.LastPoint();
  session_.commandStream = outer;
  session_.commandStream.SetLastPoint(last);
  session_.currentCommand = outerCommand;
  // Combined with the saved values rather than replaced, so a flag set either before or inside the
  // frame survives.
  session_.frameEnded |= frameEnded;
  session_.frameDrewAtEnd |= frameDrewAtEnd;
  session_.protocolStatus = kQxDone;
}

void LossTolerantComponent::RunWaitingPayloads() {
  // Keys are in ascending order, so the first one not yet complete ends the search. The test is
  // made anew each round: if a payload waiting on 5 completes frame 6, those waiting on 6 follow
  // in this same loop, without recursion.
  while (!pending_.empty() && applied_.CompleteUpTo(pending_.begin()->first)) {
    // The extracted node owns the bodies that the payload spans below point into, so it must
    // outlive the Apply calls.
    auto node = pending_.extract(pending_.begin());
    for (PendingPayload& waiting : node.mapped()) {
      --pendingCount_;
      // Released before Apply, so that the fragment can be charged against the room its waiting
      // copy occupied.
      heldBytes_ -= waiting.body.size();
      std::optional<uint64_t> completed;
      const Payload payload{waiting.flags, waiting.sequence, waiting.frameId, waiting.body};
      const Applied result = Apply(payload, completed);
      // A malformed waiting payload is dropped here without failing the payload whose arrival
      // released it.
      if (result != Applied::kDone) Forget(waiting.sequence);
    }
  }
}

// Sends the same packet three times, so that one lost copy does not cost another retry period. All
// three carry one counter value, which advances only afterwards. The packet comes back empty,
// ready for the caller's loop to refill.
void LossTolerantComponent::SendRequests(LossTolerantPacket& packet) {
  const auto send = PlatformEntryV2(session_.platform, &PlatformLayerInterface::sendToServerDirect);
  const std::vector<uint8_t> bytes = packet.Bytes(ackCounter_);
  if (send) {
    const auto length = static_cast<uint16_t>(bytes.size());
    send(session_.driver, bytes.data(), length, kUpstreamPriorityHigh);
    send(session_.driver, bytes.data(), length, kUpstreamPriorityHigh);
    send(session_.driver, bytes.data(), length, kUpstreamPriorityNormal);
  }
  ++ackCounter_;
  packet.Clear();
}

// Sends a single copy, but draws on the same counter as the requests.
void LossTolerantComponent::SendAcknowledgement(LossTolerantPacket& packet) {
  const auto send = PlatformEntryV2(session_.platform, &PlatformLayerInterface::sendToServerDirect);
  const std::vector<uint8_t> bytes = packet.Bytes(ackCounter_);
  if (send) send(session_.driver, bytes.data(), static_cast<uint16_t>(bytes.size()), kUpstreamPriorityNormal);
  ++ackCounter_;
  packet.Clear();
}

void LossTolerantComponent::Tick() {
  const UpstreamSendScope givenUpWhenStopped(ticking_);
  const std::lock_guard guard(lock_);
  const uint32_t now = Now();
  LossTolerantPacket packet;
  for (auto& [key, assembly] : assemblies_) {
    // Filled frames have nothing left to report or request.
    if (assembly.complete) continue;
    for (uint16_t index = 0; index < assembly.fragmentCount; ++index) {
      FragmentSlot& slot = assembly.slots[index];
      // Each received fragment is reported once; a missing one is requested again every 100 ms or
      // so until it arrives. Both kinds of record may share a packet.
      if (slot.received && !slot.reported) {
        packet.Fragment(LossTolerantPacket::Record::kReceived, key, index);
        slot.reported = true;
      } else if (!slot.received && DeadlinePassed(now, slot.deadline)) {
        packet.Fragment(LossTolerantPacket::Record::kMissing, key, index);
        slot.deadline = now + kRetryMs;
      } else {
        continue;
      }
      if (packet.Size() > LossTolerantPacket::kCutBytes) SendRequests(packet);
    }
  }
  if (!packet.Empty()) SendRequests(packet);
}

void LossTolerantDeleter::operator()(LossTolerantComponent* component) const {
  delete component;
}

// Entry point for the parser; status may be null when the caller needs only the result.
bool LossTolerantProcessPayload(QxCommandStream& stream, uint32_t* status) {
  uint32_t ignored = 0;
  uint32_t& result = status ? *status : ignored;
  QxSessionContext* session = stream.session;
  if (!session || !session->lossTolerant) {
    DVQ_TRACE(DVQ_ERROR, "LossTolerantProcessPayload: no loss-tolerant component before INIT");
    result = kQxParseFailed;
    return false;
  }
  return session->lossTolerant->ProcessPayload(stream, result);
}

// The pointer must be the LossTolerantComponent that EnsureTick handed to the timer, as the cast
// does not check it.
void LossTolerantTick(void* component) {
  static_cast<LossTolerantComponent*>(component)->Tick();
}
