#pragma once
// Round-trip pings. With INITIATE_YRA_RTT the server has the client ping it, once or every period; the client
// reports the time that each answer took. With RTT_PING_REQUEST the server pings the client, and the next frame
// flush acknowledges it.
//
// The state is the session's (QxSessionContext::roundTrip). Handlers run under QxProtocolMutex and the timer on an
// engine timer thread; both take QxRoundTrip::mutex, and the timer is destroyed outside it.

#include <cstdint>
#include <mutex>

#include "protocol/platform_timer.h"

struct QxSessionContext;
struct QxRttParams;

struct QxRoundTrip {
  std::mutex mutex;  // guards the words below, not the timer
  PlatformTimer timer;
  uint16_t nextSequence = 0;
  uint16_t lastResponseId = 0;
  uint16_t period = 0;
  uint16_t lastMeasured = 0;
  uint16_t lastPingId = 0;
};

uint32_t Qx2CmdInitiateRtt(QxSessionContext& session, QxRttParams& p);
uint32_t Qx2CmdRttPingResponse(QxSessionContext& session, QxRttParams& p);
uint32_t Qx2CmdRttPingRequest(QxSessionContext& session, QxRttParams& p);

void RttStartPing(QxSessionContext& session, uint16_t period);
bool RttSetPeriod(QxSessionContext& session, uint16_t period);
void RttSendPing(QxSessionContext& session);
void RttHandleResponse(QxSessionContext& session, uint16_t id);
void RttTeardown(QxSessionContext& session);
void RttTimerCallback(void* session);
