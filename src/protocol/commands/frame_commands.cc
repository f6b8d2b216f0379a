#include "protocol/commands/frame_commands.h"

#include "base/byte_writer.h"
#include "display/metrics.h"
#include "protocol/command_stream.h"
#include "protocol/command_table.h"
#include "protocol/dispatcher.h"
#include "protocol/images/flush_frame.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "protocol/upstream/upstream_packets.h"
#include "trace/trace.h"

namespace {

constexpr uint32_t kStopwatches = 256;
constexpr uint32_t kNotSent = 0xFFFFFFFF;
constexpr uint8_t kSourceSent = 0x01;

uint32_t Now(const QxSessionContext& session) {
  const auto time = PlatformEntry(session.platform, &PlatformLayerInterface::getTime);
  return time ? time() : 0;
}

}  // namespace

// The frame byte is required whatever the error settings: a frame cut short ends the session.
bool validate_QX2_END_OF_FRAME(QxCommandStream& stream, QxNoParams&) {
  return StreamSkip(stream, 1);
}

bool validate_QX2_FRAME_METRICS(QxCommandStream& stream, QxFrameMetricsParams& p) {
  if (!StreamReadU8(stream, p.kind) || !StreamReadU8(stream, p.present)) return QxDataRejected(stream);
  if ((p.present & kSourceSent) && !StreamReadU8(stream, p.source)) return QxDataRejected(stream);
  if (!StreamReadU32(stream, p.frameValue)) return QxDataRejected(stream);
  for (size_t i = 0; i < p.metrics.size(); ++i)
    if ((p.present & (1u << i)) && !StreamReadVarUInt(stream, p.metrics[i])) return QxDataRejected(stream);
  return true;
}

bool validate_QX2_START_STOPWATCH(QxCommandStream& stream, QxStopwatchParams& p) {
  return (StreamReadU16(stream, p.stopwatchId) && p.stopwatchId < kStopwatches) || QxDataRejected(stream);
}

uint32_t Qx2CmdEndOfFrame(QxSessionContext& session) {
  if (session.visReady) session.visReady->Notify();
  session.drawCount = 0;
  session.handlerCount = 0;
  ovn::gfx::AddFrameBytes(1);
  session.frameEnded = 1;
  if (session.drewSinceFlush) session.frameDrewAtEnd = 1;
  FlushFrame(session, session.drewSinceFlush, session.lastPingRequestId, 0, 0);
  if (const auto frameEnd = PlatformEntry(session.platform, &PlatformLayerInterface::frameEnd))
    frameEnd(session.driver);
  return kQxDone;
}

uint32_t Qx2CmdFrameMetrics(QxSessionContext& session, QxFrameMetricsParams& p) {
  std::array<uint32_t, 5> metrics{};
  for (size_t i = 0; i < metrics.size(); ++i) metrics[i] = (p.present & (1u << i)) ? p.metrics[i] : kNotSent;
  DVQ_TRACE(DVQ_INFO, "Qx2CmdFrameMetrics: kind %u, frame %u", p.kind, p.frameValue);
  if (!(p.present & kSourceSent)) return kQxDone;
  if (const auto raise = PlatformEntry(session.platform, &PlatformLayerInterface::raiseEvent))
    raise(p.source, metrics[0], metrics[1], metrics[2], metrics[3], metrics[4]);
  return kQxDone;
}

uint32_t Qx2CmdStartStopwatch(QxSessionContext& session, QxStopwatchParams& p) {
  if (p.stopwatchId >= kStopwatches) return kQxValueRejected;
  session.stopwatchStarts[p.stopwatchId] = Now(session);
  return kQxDone;
}

uint32_t Qx2CmdStopStopwatch(QxSessionContext& session, QxStopwatchParams& p) {
  if (p.stopwatchId >= kStopwatches) return kQxValueRejected;
  const uint32_t elapsed = Now(session) - session.stopwatchStarts[p.stopwatchId];
  base::ByteWriter packet;
  packet.U8(static_cast<uint8_t>(QxPacketType::kStopwatch)).U16(p.stopwatchId).U32(elapsed);
  QxSendToServer(session, packet.Data());
  return kQxDone;
}
