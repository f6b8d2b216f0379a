#pragma once
// LOSS_TOLERANT_PAYLOAD (0xCF): the session's loss-tolerant component reads and applies the payload while the stream
// is parsed, before any handler runs; the handler then answers the status that the component left.

#include <cstdint>

struct QxCommandStream;
struct QxSessionContext;

struct QxLossTolerantPayloadParams {
  uint32_t status = 0;  // 0, or 7 for a payload that the component refused
};

bool validate_QX2_LOSS_TOLERANT_PAYLOAD(QxCommandStream& stream, QxLossTolerantPayloadParams& p);
// With parsing errors ignored a refused payload still fails here, unless execution errors are ignored too.
uint32_t Qx2CmdLossTolerantPayload(QxSessionContext& session, const QxLossTolerantPayloadParams& p);
