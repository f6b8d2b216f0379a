#include "protocol/commands/round_trip.h"

#include <atomic>

#include "protocol/commands/rtt_commands.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "protocol/upstream/upstream_packets.h"
#include "trace/trace.h"

namespace {

constexpr uint32_t kTicksBeforeGivingUp = 3;
constexpr uint16_t kImplausibleMs = 60000;

// One ping at a time for the whole process, as the server expects of a client.
struct OutstandingPing {
  std::atomic<bool> outstanding{false};
  std::atomic<uint32_t> ticks{0};
  std::atomic<uint32_t> sendTime{0};
};
OutstandingPing& Outstanding() {
  static OutstandingPing ping;
  return ping;
}

uint32_t Now(const QxSessionContext& session) {
  const auto time = PlatformEntry(session.platform, &PlatformLayerInterface::getTime);
  return time ? time() : 0;
}

void SendPingLocked(QxSessionContext& session) {
  QxRoundTrip& rtt = session.roundTrip;
  OutstandingPing& ping = Outstanding();
  if (ping.outstanding) {
    if (++ping.ticks >= kTicksBeforeGivingUp) {
      ping.ticks = 0;
      ping.outstanding.exchange(false);
    }
    return;
  }
  ping.sendTime = Now(session);
  rtt.lastPingId = rtt.nextSequence;
  ping.ticks = 0;
  SendRttPacket(QxRttKind::kPing, session, rtt.nextSequence, 0, 0);
  ++rtt.nextSequence;
  ping.outstanding.exchange(true);
}

bool SetPeriodLocked(QxSessionContext& session, uint16_t period) {
  QxRoundTrip& rtt = session.roundTrip;
  if (period == rtt.period) {
    DVQ_TRACE(DVQ_INFO, "RttSetPeriod: the period stays %u ms", period);
    return false;
  }
  rtt.period = period;
  if (rtt.timer.SetPeriod(period) && rtt.timer.Enable(true)) return true;
  DVQ_TRACE(DVQ_ERROR, "RttSetPeriod: the timer refused %u ms", period);
  return false;
}

// Period 0 pings once and stops the timer, and is stored, so that a later period starts it again.
void StartLocked(QxSessionContext& session, uint16_t period) {
  QxRoundTrip& rtt = session.roundTrip;
  if (period != 0) {
    SetPeriodLocked(session, period);
    return;
  }
  if (!rtt.timer.Enable(false)) DVQ_TRACE(DVQ_ERROR, "RttStartPing: the timer cannot be stopped");
  rtt.period = 0;
  SendPingLocked(session);
}

}  // namespace

void RttStartPing(QxSessionContext& session, uint16_t period) {
  QxRoundTrip& rtt = session.roundTrip;
  {
    const std::lock_guard guard(rtt.mutex);
    if (rtt.timer) {
      StartLocked(session, period);
      return;
    }
  }
  // Made outside the lock; only handlers, which the protocol mutex serialises, make or destroy it.
  if (!rtt.timer.Create(session.platform, &session, RttTimerCallback)) {
    DVQ_TRACE(DVQ_ERROR, "RttStartPing: no timer");
    return;
  }
  const std::lock_guard guard(rtt.mutex);
  rtt.nextSequence = 0;
  rtt.lastResponseId = 0;
  rtt.lastMeasured = 0;
  rtt.lastPingId = 0;
  rtt.period = 0xFFFF ^ period;  // anything but the period asked for, so that it is set
  StartLocked(session, period);
}

bool RttSetPeriod(QxSessionContext& session, uint16_t period) {
  const std::lock_guard guard(session.roundTrip.mutex);
  return SetPeriodLocked(session, period);
}

void RttSendPing(QxSessionContext& session) {
  const std::lock_guard guard(session.roundTrip.mutex);
  SendPingLocked(session);
}

void RttHandleResponse(QxSessionContext& session, uint16_t id) {
  QxRoundTrip& rtt = session.roundTrip;
  const std::lock_guard guard(rtt.mutex);
  OutstandingPing& ping = Outstanding();
  const auto measured = static_cast<uint16_t>(Now(session) - ping.sendTime);
  rtt.lastMeasured = measured;
  rtt.lastResponseId = id;
  if (static_cast<uint16_t>(rtt.nextSequence - id) == 1) {
    rtt.lastPingId = id;
    SendRttPacket(QxRttKind::kResult, session, id, measured, 0);
    ping.outstanding.exchange(false);
    return;
  }
  if (measured < rtt.period || measured > kImplausibleMs)
    DVQ_TRACE(DVQ_ERROR, "RttHandleResponse: answer %u after %u ms does not fit the pings sent", id, measured);
  rtt.nextSequence = 0;
  rtt.lastResponseId = 0;
  ping.outstanding.exchange(false);
  if (rtt.period == 0)
    SendPingLocked(session);
  else
    SetPeriodLocked(session, rtt.period);
}

// A ping of a session that ends is given up, so that the next session of the process may ping at once.
void RttTeardown(QxSessionContext& session) {
  session.roundTrip.timer.Destroy();
  Outstanding().outstanding.exchange(false);
  Outstanding().ticks = 0;
}

void RttTimerCallback(void* session) {
  RttSendPing(*static_cast<QxSessionContext*>(session));
}

uint32_t Qx2CmdInitiateRtt(QxSessionContext& session, QxRttParams& p) {
  if (!session.capabilities.flags37.present) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdInitiateRtt: the server did not offer round-trip pings");
    return 0;
  }
  RttStartPing(session, p.pingValue);
  return 0;
}

uint32_t Qx2CmdRttPingResponse(QxSessionContext& session, QxRttParams& p) {
  RttHandleResponse(session, p.pingValue);
  return 0;
}

uint32_t Qx2CmdRttPingRequest(QxSessionContext& session, QxRttParams& p) {
  session.pendingPingRequest = 1;
  session.lastPingRequestId = p.pingValue;
  return 0;
}
