#pragma once
// Packets to the server. Each call hands one packet to the platform layer's SendToServer, which prefixes its length;
// nothing is sent without a platform record of a known version holding that entry.

#include <array>
#include <cstdint>
#include <span>

struct QxSessionContext;
struct QxCapabilityRecord;
namespace engine {
struct DriverRecord;
}

enum class QxPacketType : uint8_t {
  kStopwatch = 20,
  kInitAcknowledgement = 21,
  kBlitNotification = 23,
  kBlitRectangleNotification = 24,
  kDisplayChange = 25,
  kMonitorLayout = 29,
  kCapabilityUpdate = 30,
  kFrameRateLimit = 31,
  kRoundTripPing = 32,
  kRoundTripResult = 33,
  kFrameAcknowledgement = 34,
  kLossTolerant = 35,
  kScreenCapture = 36,
};

// SendToServer of the session's platform layer; false when it cannot be used or the send failed.
bool QxSendToServer(QxSessionContext& session, engine::DriverRecord* driver, std::span<const uint8_t> packet,
                    uint32_t priority);
// The same with the session's own driver record.
bool QxSendToServer(QxSessionContext& session, std::span<const uint8_t> packet, uint32_t priority = 0);

// u8, u8, u16 width, u16 height.
using QxDisplayBlock = std::array<uint8_t, 6>;
QxDisplayBlock MakeDisplayBlock(uint16_t width, uint16_t height);

// The client's capabilities, when the server announced enhanced mode change; then visually-ready tracking starts
// again over the record's monitors. Sent without QxProtocolMutex, which it takes only for that restart and only
// when this thread does not hold it, so handlers may call it.
void SendCapsUpdatePacket(QxSessionContext& session, const QxDisplayBlock& display, const QxCapabilityRecord& client);

inline constexpr size_t kDisplayRecordBytes = 72;
void SendMonitorPacket(QxSessionContext& session, std::span<const uint8_t, kDisplayRecordBytes> displayRecord);

// A monitor-information payload in the layout of capability 17, when the server has that capability.
void SendPacket29(QxSessionContext& session, std::span<const uint8_t> monitorPayload);

enum class QxRttKind : uint32_t { kPing = 2, kFrameAcknowledgement = 3, kResult = 4 };
void SendRttPacket(QxRttKind kind, QxSessionContext& session, uint16_t id, uint16_t value, uint32_t priority);
