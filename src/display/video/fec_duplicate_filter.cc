/*
 * Decides from one remembered sequence number whether a packet repeats the one accepted just
 * before it, and books received, lost and duplicate packets on the way. A flag beside that number
 * tells whether its copy has come, which is how a missing copy is noticed once the next number
 * arrives.
 */
#include "display/video/fec_duplicate_filter.h"

#include "display/metrics.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

// Kinds of unreliable-packet records in the metrics.
enum UnreliableRecord : uint32_t {
  kPacketReceived = 0,
  kPacketLost = 1,
  kPacketDuplicate = 2,
  kFecPairLost = 3,
};

struct DuplicateFilter {
  uint32_t lastStreamId = 0;
  uint32_t lastSequence = 0xFFFFFFFF;
  bool lastWasDuplicate = false;
  bool fecMode = false;
};

DuplicateFilter& Filter() {
  static DuplicateFilter filter;
  return filter;
}

}  // namespace

void SetFecMode(bool on) {
  Filter().fecMode = on;
}

bool FecIsDuplicate(uint32_t sequence, uint32_t streamId) {
  DuplicateFilter& f = Filter();
  if (streamId != f.lastStreamId) {
    f.lastStreamId = streamId;
    // Pretends that the packet before this one came with its copy: the gap below is then 1 and no
    // loss is booked for a stream that has only begun.
    f.lastSequence = sequence - 1;
    f.lastWasDuplicate = true;
  }
  RecordUnreliablePacket(sequence, 1, kPacketReceived);
  if (sequence == f.lastSequence) {
    // With forward error correction one repeat is expected, so only a further one is an error;
    // without it the first already is.
    if (!f.fecMode || f.lastWasDuplicate) DVQ_TRACE(DVQ_ERROR, "FecIsDuplicate: packet %u came again", sequence);
    RecordUnreliablePacket(sequence, 1, kPacketDuplicate);
    f.lastWasDuplicate = true;
    return true;
  }
  // Unsigned arithmetic carries over the wrap: after 0xFFFFFFFF, packet 0 has a gap of 1. After 7,
  // packet 10 has a gap of 3, so the two packets 8 and 9 are booked as lost.
  const uint32_t gap = sequence - f.lastSequence;
  if (gap > 1) {
    DVQ_TRACE(DVQ_WARNING, "FecIsDuplicate: %s %u to %u are missing", f.fecMode ? "Both FEC packets" : "Packets",
              f.lastSequence + 1, sequence - 1);
    RecordUnreliablePacket(f.lastSequence + 1, gap - 1, kPacketLost);
    if (f.fecMode) {
      // Each missing number stood for two packets, so the loss is booked a second time, and once
      // more as a lost pair.
      RecordUnreliablePacket(f.lastSequence + 1, gap - 1, kPacketLost);
      RecordUnreliablePacket(f.lastSequence + 1, gap - 1, kFecPairLost);
    }
  }
  if (f.fecMode && !f.lastWasDuplicate) {
    DVQ_TRACE(DVQ_WARNING, "FecIsDuplicate: packet %u came without its copy", f.lastSequence);
    RecordUnreliablePacket(f.lastSequence, 1, kPacketLost);
    RecordUnreliablePacket(f.lastSequence, 1, kPacketDuplicate);
  }
  f.lastSequence = sequence;
  f.lastWasDuplicate = false;
  return false;
}

}  // namespace ovn::gfx
