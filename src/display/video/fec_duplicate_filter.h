#pragma once
// The duplicate filter of the loss-tolerant video stream: with forward error correction each packet comes twice, and
// the second copy is dropped; gaps and missing copies are counted as lost packets in the metrics record. One
// process-wide filter, used on the engine's data thread under the protocol mutex; it restarts when the stream id
// changes.

#include <cstdint>

namespace ovn::gfx {

// Whether the stream's context asked for forward error correction.
void SetFecMode(bool on);
// True when the packet of this sequence number was already seen; records what was received and lost.
bool FecIsDuplicate(uint32_t sequence, uint32_t streamId);

}  // namespace ovn::gfx
