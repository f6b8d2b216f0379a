#include "protocol/loss_tolerant/loss_tolerant_payload.h"

#include "protocol/command_stream.h"
#include "protocol/dispatcher.h"
#include "protocol/loss_tolerant/loss_tolerant_component.h"

bool validate_QX2_LOSS_TOLERANT_PAYLOAD(QxCommandStream& stream, QxNoParams&) {
  uint32_t status = kQxDone;
  return LossTolerantProcessPayload(stream, &status) || QxDataRejected(stream);
}
