#include "protocol/loss_tolerant/loss_tolerant_payload.h"

#include "protocol/command_stream.h"
#include "protocol/dispatcher.h"
#include "protocol/loss_tolerant/loss_tolerant_component.h"

bool validate_QX2_LOSS_TOLERANT_PAYLOAD(QxCommandStream& stream, QxLossTolerantPayloadParams& p) {
  return LossTolerantProcessPayload(stream, &p.status) || QxDataRejected(stream);
}

uint32_t Qx2CmdLossTolerantPayload(QxSessionContext&, const QxLossTolerantPayloadParams& p) {
  return p.status;
}
