/*
 * Ends a frame in a fixed order: answer the pending ping, present through the display, send the
 * frame-rate limit, store the timings, then count the frame. An uncounted flush skips all of these
 * but the presenting. A failed present is traced and may make the session give up image scaling,
 * but the remaining steps still run. Without a display a counted frame is still acknowledged and
 * counted.
 */
#include "protocol/images/flush_frame.h"

#include <algorithm>

#include "display/gfx_display.h"
#include "protocol/capabilities/client_capabilities.h"
#include "protocol/session_context.h"
#include "protocol/upstream/packet_writer.h"
#include "protocol/upstream/upstream_packets.h"
#include "telemetry/telemetry_requests.h"
#include "trace/trace.h"

namespace {

// Present statuses that mean the renderer gave up hardware features.
constexpr int32_t kPresentDeviceLost = 5;
constexpr int32_t kPresentDeviceFailed = 6;
// The frame-rate packet goes out once more than this many frames were counted.
constexpr uint32_t kFramesBeforeRateLimit = 30;
constexpr uint32_t kMaxFrameRateLimit = 1000;

void SendFrameRateLimit(QxSessionContext& session, uint32_t fpsLimit, uint8_t priority) {
  QxPacketWriter packet;
  PacketPutByte(packet, static_cast<uint8_t>(QxPacketType::kFrameRateLimit));
  // The cap also keeps the value within 16 bits: 70000 goes out as 1000, where the cast alone
  // would give 4464.
  PacketPutU16(packet, static_cast<uint16_t>(std::min(fpsLimit, kMaxFrameRateLimit)));
  QxSendToServer(session, packet.Bytes(), priority);
  DVQ_TRACE(DVQ_INFO, "FlushFrame: frame-rate limit %u sent", fpsLimit);
}

// Each counter is stored on its own with relaxed order, so a reader on another thread may see
// values of two frames side by side.
void StoreCounters(QxSessionContext& session, const ovn::gfx::FrameStatistics& stats) {
  const auto store = [&](QxCounter counter, uint32_t value) {
    session.performanceCounters[static_cast<uint32_t>(counter)].store(value, std::memory_order_relaxed);
  };
  store(QxCounter::kFps, stats.fps);
  store(QxCounter::kFpsLimit, stats.fpsLimit);
  store(QxCounter::kTotalFrameTime, stats.totalMs);
  store(QxCounter::kDecodeTimeRle, stats.rleMs);
  store(QxCounter::kDecodeTimeJpeg, stats.jpegMs);
  store(QxCounter::kDecodeTimeH264, stats.h264Ms);
  store(QxCounter::kDecodeTimeH265, stats.h265Ms);
  store(QxCounter::kDecodeTimeAv1, stats.av1Ms);
  store(QxCounter::kRenderTime, stats.renderMs);
  store(QxCounter::kFlushTime, stats.flushMs);
}

// A counted frame answers the ping request that is pending, when the server asked for frame acknowledgements.
void AcknowledgeFrame(QxSessionContext& session, uint32_t frameNumber, uint16_t value, uint8_t priority) {
  constexpr uint32_t kFrameAcknowledgementsWanted = 0x1;
  constexpr uint32_t kSubchannelByPriority = 0xFFFFFFFF;
  const auto& flags = session.capabilities.flags37;
  if (session.pendingPingRequest && flags.present && (flags.flags & kFrameAcknowledgementsWanted)) {
    // When the subchannel goes by priority, priority 3 gives subchannel 6; any other setting is
    // itself the subchannel.
    const uint32_t subchannel =
        session.forceFrameAckSubchannel == kSubchannelByPriority ? 2u * priority : session.forceFrameAckSubchannel;
    // Only the low 16 bits of the frame number are sent: frame 65537 is acknowledged as 1.
    SendRttPacket(QxRttKind::kFrameAcknowledgement, session, static_cast<uint16_t>(frameNumber & 0xFFFF), value,
                  subchannel);
    DVQ_TRACE(DVQ_INFO, "FlushFrame: frame %u acknowledged", frameNumber);
  }
}

uint32_t FrameCount(const QxSessionContext& session) {
  return session.performanceCounters[static_cast<uint32_t>(QxCounter::kFrameCount)].load(std::memory_order_relaxed);
}

}  // namespace

bool FlushFrame(QxSessionContext& session, uint8_t countFrame, uint32_t frameNumber, uint16_t value, uint8_t priority) {
  DVQ_TRACE(DVQ_ENTRYEXIT, "FlushFrame: frame %u", frameNumber);
  if (countFrame) AcknowledgeFrame(session, frameNumber, value, priority);
  // Cleared only after AcknowledgeFrame has tested it, and for uncounted frames too, which drop
  // the request unanswered.
  session.pendingPingRequest = 0;
  if (ovn::gfx::GfxDisplay* display = session.display) {
    ovn::gfx::FrameStatistics stats;
    const int32_t result = display->Flush(ovn::gfx::kFlushNormal, nullptr, countFrame ? &stats : nullptr);
    if (result == kPresentDeviceLost || result == kPresentDeviceFailed) {
      DVQ_TRACE(DVQ_ERROR, "FlushFrame: present failed with %d; image scaling is given up", result);
      // Clearing the flag keeps repeated failures from sending the capabilities and the telemetry
      // again while it stays 0.
      if (session.imageScalingAllowed) {
        session.imageScalingAllowed = 0;
        SendUpdatedCaps(&session);
        ovn::gfx::telemetry::SubmitHWToSWFallback();
      }
    } else if (result != 0) {
      DVQ_TRACE(DVQ_ERROR, "FlushFrame: present failed with %d", result);
    }
    if (countFrame) {
      const bool limitsFrameRate = session.capabilities.clientFpsLimit || session.capabilities.fpsLimitV2.present;
      // This frame is not in the count yet: with 31 counted before it, the 32nd is the first that
      // can send a limit. A limit of 0 sends nothing.
      if (limitsFrameRate && FrameCount(session) > kFramesBeforeRateLimit && stats.fpsLimit != 0) {
        SendFrameRateLimit(session, stats.fpsLimit, priority);
      }
      StoreCounters(session, stats);
    }
  }
  if (countFrame) session.AddToCounter(QxCounter::kFrameCount, 1);
  session.drewSinceFlush = 0;
  DVQ_TRACE(DVQ_ENTRYEXIT, "FlushFrame: done");
  return true;
}
