#include "protocol/commands/capture_commands.h"

#include "protocol/command_stream.h"
#include "protocol/dispatcher.h"

// The corners are absolute here: they neither use nor move the last point.
bool validate_QX2_SCREEN_CAPTURE_REQUEST(QxCommandStream& stream, QxScreenCaptureParams& p) {
  return (StreamReadU32(stream, p.requestId) && StreamReadU32(stream, p.reserved) &&
          StreamReadDeltaPair(stream, p.left, p.top) && StreamReadDeltaPair(stream, p.right, p.bottom)) ||
         QxDataRejected(stream);
}
