#pragma once
// Operands of the round-trip commands: the ping period, or the id of a ping.

#include <cstdint>

struct QxCommandStream;

struct QxRttParams {
  uint16_t pingValue = 0;
};

// Reads the ping payload of INITIATE_YRA_RTT (0xC9), RTT_PING_RESPONSE (0xCA) or RTT_PING_REQUEST (0xCB).
bool QxReceiveRttData(QxCommandStream& stream, uint8_t commandByte, uint16_t& pingValue);

bool validate_QX2_S2C_INITIATE_YRA_RTT(QxCommandStream& stream, QxRttParams& p);
bool validate_QX2_S2C_RTT_PING_RESPONSE(QxCommandStream& stream, QxRttParams& p);
bool validate_QX2_S2C_RTT_PING_REQUEST(QxCommandStream& stream, QxRttParams& p);
