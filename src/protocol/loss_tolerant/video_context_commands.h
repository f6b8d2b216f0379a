#pragma once
// The loss-tolerant video context commands: CREATE_LOSSTOLERANT_CONTEXT makes or deletes a numbered H.264 context on
// the display, UPDATE_LOSSTOLERANT_CONTEXT carries a piece of a frame for one. Pieces wait in one buffer per context
// until an update whose reference has arrived decodes them all; duplicates are dropped. The held pieces and the
// sequence state are one process-wide object under the protocol mutex, emptied when drawing stops.

#include <cstdint>

#include "protocol/commands/loss_tolerant_commands.h"

struct QxSessionContext;

// The decoder colour format of a wire colour format: 7 to 10 become 11 to 14, anything else the base format 10.
uint32_t GetDecoderColorFormat(uint32_t colorFormat);

uint32_t Qx2CmdVideocodecCreateContext(QxSessionContext& session, QxCreateContextParams& p);
uint32_t Qx2CmdVideocodecUpdateContext(QxSessionContext& session, QxUpdateContextParams& p);

// Whether a dependent update waits for its reference; moves the sequence state on when it does not.
bool UpdateSequenceData(bool dependent, uint16_t sequence, uint16_t reference, uint16_t frameId);

// The most bytes that the buffers of one table hold at once; an update beyond it fails.
inline constexpr size_t kMaxHeldVideoBytes = size_t{32} << 20;

// Empties the buffers and restarts the sequence state, so that nothing of one session reaches the next.
void ResetLossTolerantVideo();
