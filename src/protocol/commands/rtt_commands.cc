#include "protocol/commands/rtt_commands.h"

#include "protocol/command_ids.h"
#include "protocol/command_stream.h"
#include "protocol/dispatcher.h"

namespace {

constexpr uint8_t kInitiate = QxCommandByte(QxCommand::kInitiateRtt);
constexpr uint8_t kResponse = QxCommandByte(QxCommand::kRttPingResponse);
constexpr uint8_t kRequest = QxCommandByte(QxCommand::kRttPingRequest);
constexpr uint16_t kShortFormHeader = 2;
constexpr uint16_t kMinHeader = 4;
constexpr uint32_t kEntryHeader = 8;
constexpr uint32_t kPingEntryType = 1;
constexpr uint32_t kPingIdBytes = 2;

bool ReadEntries(QxCommandStream& stream, uint8_t byte, uint16_t header, uint16_t count, uint16_t& pingValue) {
  if (header < kMinHeader || !StreamSkip(stream, header - kMinHeader)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    uint32_t length = 0, type = 0;
    if (!StreamReadU32(stream, length) || !StreamReadU32(stream, type) || length < kEntryHeader) return false;
    uint32_t payload = length - kEntryHeader;
    if (byte == kInitiate && type == kPingEntryType) {
      if (payload < kPingIdBytes || !StreamReadU16(stream, pingValue)) return false;
      payload -= kPingIdBytes;
    }
    if (!StreamSkip(stream, payload)) return false;
  }
  return true;
}

}  // namespace

bool QxReceiveRttData(QxCommandStream& stream, uint8_t byte, uint16_t& pingValue) {
  if (byte != kInitiate && byte != kResponse && byte != kRequest) return false;
  if (byte != kInitiate && !StreamReadU16(stream, pingValue)) return false;
  uint16_t header = 0, count = 0;
  if (!StreamReadU16(stream, header) || !StreamReadU16(stream, count)) return false;
  if (count == 1 && header == kShortFormHeader) {
    uint32_t length = 0, type = 0;
    if (!StreamReadU32(stream, length) || !StreamReadU32(stream, type)) return false;
    if (byte == kInitiate && type == kPingEntryType) return length >= kPingIdBytes && StreamReadU16(stream, pingValue);
    return true;
  }
  return ReadEntries(stream, byte, header, count, pingValue);
}

bool validate_QX2_S2C_INITIATE_YRA_RTT(QxCommandStream& stream, QxRttParams& p) {
  return QxReceiveRttData(stream, kInitiate, p.pingValue) || QxDataRejected(stream);
}
bool validate_QX2_S2C_RTT_PING_RESPONSE(QxCommandStream& stream, QxRttParams& p) {
  return QxReceiveRttData(stream, kResponse, p.pingValue) || QxDataRejected(stream);
}
bool validate_QX2_S2C_RTT_PING_REQUEST(QxCommandStream& stream, QxRttParams& p) {
  return QxReceiveRttData(stream, kRequest, p.pingValue) || QxDataRejected(stream);
}
