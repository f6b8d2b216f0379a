#include "protocol/loss_tolerant/video_context_commands.h"

#include <array>
#include <vector>

#include "display/gfx_display.h"
#include "display/video/fec_duplicate_filter.h"
#include "protocol/dispatcher.h"
#include "protocol/images/flush_frame.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

constexpr uint8_t kKnownKind = 1;
constexpr uint8_t kNoKind = 0;
constexpr uint8_t kFecMode = 1;
constexpr uint16_t kContextDelete = 0x0001;
constexpr uint16_t kContextFrameAcknowledge = 0x0002;
constexpr uint8_t kUpdateIsReference = 0x01;
constexpr uint8_t kUpdateDecoderFlag = 0x02;
constexpr uint16_t kNoSequence = 0xFFFF;
// A dependent update further ahead of the last reference than this is not held: its reference is taken as lost.
constexpr int32_t kMaxReferenceDistance = 32767;
// What the update blits: codec H.264, flag bit 0 set and bit 2 clear.
constexpr ovn::gfx::BlitImageParams kUpdateBlit{ovn::gfx::kVideoCodecH264, 0x1};

struct ContextTable {
  std::array<std::vector<uint8_t>, 256> buffers;
  size_t heldBytes = 0;

  void Empty(uint8_t id) {
    heldBytes -= buffers[id].size();
    buffers[id].clear();
    buffers[id].shrink_to_fit();
  }
  void EmptyAll() {
    for (size_t id = 0; id < buffers.size(); ++id) Empty(uint8_t(id));
  }
};

// Process-wide, as the server's numbering spans the process; guarded by the protocol mutex.
struct LossTolerantVideo {
  ContextTable references;  // table A: updates that are references
  ContextTable dependents;  // table B: the others
  uint16_t lastReference = 0;
  uint16_t lastSequence = kNoSequence;
  uint16_t highestFrameId = 0;
};

LossTolerantVideo& State() {
  static LossTolerantVideo state;
  return state;
}

bool Append(ContextTable& table, uint8_t id, std::span<const uint8_t> payload) {
  if (payload.size() > kMaxHeldVideoBytes - table.heldBytes) return false;
  try {
    table.buffers[id].insert(table.buffers[id].end(), payload.begin(), payload.end());
  } catch (const std::bad_alloc&) {
    return false;
  }
  table.heldBytes += payload.size();
  return true;
}

struct TableOutcome {
  bool failed = false;
  bool updated = false;
  bool displayGone = false;
};

// Decodes every buffer of the table that holds data, and empties it whatever the decode did.
TableOutcome DecodeTable(QxSessionContext& session, ContextTable& table, uint8_t decoderFlag) {
  TableOutcome outcome;
  for (size_t id = 0; id < table.buffers.size(); ++id) {
    std::vector<uint8_t>& buffer = table.buffers[id];
    if (buffer.empty()) continue;
    ovn::gfx::GfxDisplay* display = session.display;
    if (!display) {
      outcome.displayGone = true;
      table.EmptyAll();
      return outcome;
    }
    uint8_t pictureReady = 0;
    ovn::gfx::BlitImageParams blit = kUpdateBlit;
    const ovn::gfx::DecodeContextKey key = ovn::gfx::DecodeContextKey::ForNumber(uint8_t(id));
    if (!display->DecodeAndRender(ovn::gfx::kVideoCodecH264, buffer.data(), uint32_t(buffer.size()), key, decoderFlag,
                                  &pictureReady, blit)) {
      DVQ_TRACE(DVQ_ERROR, "Qx2CmdVideocodecUpdateContext: context %zu did not decode", id);
      outcome.failed = true;
    }
    if (pictureReady) outcome.updated = true;
    table.Empty(uint8_t(id));
  }
  return outcome;
}

}  // namespace

uint32_t GetDecoderColorFormat(uint32_t colorFormat) {
  switch (colorFormat) {
    case 7:
      return ovn::gfx::kColorFormat11;
    case 8:
      return ovn::gfx::kColorFormat12;
    case 9:
      return ovn::gfx::kColorFormat13;
    case 10:
      return ovn::gfx::kColorFormat14;
    default:
      return ovn::gfx::kColorFormatBase;
  }
}

uint32_t Qx2CmdVideocodecCreateContext(QxSessionContext& session, QxCreateContextParams& p) {
  ovn::gfx::GfxDisplay* display = session.display;
  if (!display) return kQxFailed;
  if (p.kind == kNoKind) {
    DVQ_TRACE(DVQ_INFO, "Qx2CmdVideocodecCreateContext: empty kind");
    return kQxDone;
  }
  if (p.kind != kKnownKind) return kQxFailed;
  if (p.codec != ovn::gfx::kVideoCodecH264) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdVideocodecCreateContext: codec %u is not H.264", p.codec);
    return kQxFailed;
  }
  ovn::gfx::SetFecMode(p.mode == kFecMode);
  if (p.contextFlags & kContextDelete) return display->CmdDeleteContext(p.contextId) ? kQxDone : kQxFailed;
  const base::Rect rectangle{int32_t(p.left), int32_t(p.top), int32_t(p.left + p.width), int32_t(p.top + p.height)};
  if (!display->CmdCreateContext(p.contextId, rectangle, GetDecoderColorFormat(p.colorFormat))) return kQxFailed;
  State().highestFrameId = 0;
  session.frameAcknowledge = (p.contextFlags & kContextFrameAcknowledge) ? 1 : 0;
  return kQxDone;
}

bool UpdateSequenceData(bool dependent, uint16_t sequence, uint16_t reference, uint16_t frameId) {
  LossTolerantVideo& state = State();
  bool hold = false;
  if (!dependent) {
    state.lastReference = sequence;
  } else if (int32_t(sequence) - int32_t(state.lastReference) > kMaxReferenceDistance) {
    DVQ_TRACE(DVQ_INFO, "UpdateSequenceData: sequence %u is far beyond reference %u", sequence, state.lastReference);
  } else {
    hold = reference != state.lastReference;
  }
  if (state.lastSequence == kNoSequence)
    DVQ_TRACE(DVQ_INFO, "UpdateSequenceData: first sequence %u", sequence);
  else if (sequence == state.lastSequence)
    DVQ_TRACE(DVQ_INFO, "UpdateSequenceData: sequence %u repeated", sequence);
  else if (uint16_t(sequence - state.lastSequence) != 1)
    DVQ_TRACE(DVQ_INFO, "UpdateSequenceData: sequence %u after %u", sequence, state.lastSequence);
  if (hold) return true;
  state.lastSequence = sequence;
  if (frameId > state.highestFrameId)
    state.highestFrameId = frameId;
  else if (frameId != state.highestFrameId)
    DVQ_TRACE(DVQ_INFO, "UpdateSequenceData: frame %u after %u", frameId, state.highestFrameId);
  return false;
}

uint32_t Qx2CmdVideocodecUpdateContext(QxSessionContext& session, QxUpdateContextParams& p) {
  session.lastPingRequestId = p.frameId;
  if (!session.display) return kQxFailed;
  if (p.kind == kNoKind) return kQxDone;
  if (p.kind != kKnownKind) return kQxFailed;
  const bool dependent = (p.updateFlags & kUpdateIsReference) == 0;
  if (dependent && ovn::gfx::FecIsDuplicate(p.sequence, p.reference)) return kQxDone;
  const bool hold = UpdateSequenceData(dependent, p.sequence, p.reference, p.frameId);
  ContextTable& table = dependent ? State().dependents : State().references;
  if (!Append(table, p.contextId, p.payload)) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdVideocodecUpdateContext: more than %zu bytes held", kMaxHeldVideoBytes);
    return kQxFailed;
  }
  if (hold) return kQxDone;
  const uint8_t decoderFlag = (p.updateFlags & kUpdateDecoderFlag) ? 1 : 0;
  const TableOutcome outcome = DecodeTable(session, table, decoderFlag);
  if (outcome.displayGone) return kQxNoSurface;
  if (outcome.failed) return kQxFailed;
  if (outcome.updated) {
    if (session.frameAcknowledge) session.pendingPingRequest = 1;
    FlushFrame(session, 1, uint32_t(p.frameId) - 1, p.sequence, dependent ? 1 : 0);
  }
  return kQxDone;
}

void ResetLossTolerantVideo() {
  LossTolerantVideo& state = State();
  state.references.EmptyAll();
  state.dependents.EmptyAll();
  state.lastReference = 0;
  state.lastSequence = kNoSequence;
  state.highestFrameId = 0;
  ovn::gfx::SetFecMode(false);
}
