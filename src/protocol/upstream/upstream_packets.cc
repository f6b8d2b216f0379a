/*
 * Builds the packets that go to the server and hands them to the platform layer's send entry.
 * Short packets of known size are put together in a ByteWriter, while those with a body of
 * variable size are laid out in a block of engine memory; both ways end in QxSendToServer. A
 * capability update that was handed over also restarts visually-ready tracking, since the grid
 * depends on the client's monitors.
 */
#include "protocol/upstream/upstream_packets.h"

#include <algorithm>
#include <vector>

#include "base/byte_writer.h"
#include "protocol/capabilities/client_capabilities.h"
#include "protocol/platform_layer.h"
#include "protocol/platform_memory.h"
#include "protocol/protocol_mutex.h"
#include "protocol/session_context.h"
#include "protocol/visually_ready.h"
#include "trace/trace.h"

namespace {

constexpr uint32_t kNormalPriority = 0;
constexpr uint16_t kDisplayRecordLength = kDisplayRecordBytes;
constexpr uint32_t kMonitorHeaderLengthAt = 0;
constexpr uint32_t kMonitorCountAt = 4;
constexpr uint32_t kMonitorRecordBytes = 16;

constexpr uint16_t kRttHeaderLength = 4;
constexpr uint16_t kRttRecordCount = 1;
constexpr uint32_t kRttPingRecordLength = 8;
// The two lengths cover the record's own length field: 4 bytes of length and 4 of kind make 8, and
// the 16-bit value makes 10.
constexpr uint32_t kRttValueRecordLength = 10;

void Send(QxSessionContext& session, const base::ByteWriter& packet) {
  QxSendToServer(session, packet.Data(), kNormalPriority);
}

// A packet built in the engine's memory: the header, then bodySize bytes that fill writes; sent and given back.
// False, sending nothing, when the engine has no memory for it.
template <typename Fill>
bool SendInEngineMemory(QxSessionContext& session, const base::ByteWriter& header, size_t bodySize, Fill fill) {
  const ovn::gfx::cache::CacheBlock packet(session.engineMemory, header.Size() + bodySize);
  // Tested before the first write, so fill never runs without memory behind it.
  if (!packet) return false;
  const std::span<uint8_t> bytes(packet.data(), packet.size());
  std::copy(header.Data().begin(), header.Data().end(), bytes.begin());
  // fill sees only the part after the header, exactly bodySize bytes, so offsets in it count from
  // the start of the body.
  fill(bytes.subspan(header.Size()));
  QxSendToServer(session, bytes, kNormalPriority);
  return true;
}

// The client's new capabilities may bring a new layout: tracking starts again over it, in restart mode. The
// callbacks hear of it after the mutex is released, unless a handler that sent the update holds it.
void RestartVisuallyReady(QxSessionContext& session, const QxCapabilityRecord& client) {
  const std::vector<base::Rect> grid = VisuallyReadyMonitors(client);
  VisuallyReadyCallbacks callbacks;
  {
    const QxProtocolLock lock;
    // Started without notifying, because SignalStart would call the callbacks with the mutex held;
    // the copy taken below is called after the block instead.
    if (session.visReady) session.visReady->SignalStart(visually_ready::kRestartMode, grid, false);
    callbacks = SnapshotVisuallyReadyCallbacks();
  }
  // Reached without a tracker too, so registered callbacks hear of the restart either way.
  NotifyVisuallyReadyCallbacks(&session, callbacks, visually_ready::kTrackingRestarted);
}

}  // namespace

bool QxSendToServer(QxSessionContext& session, engine::DriverRecord* driver, std::span<const uint8_t> packet,
                    uint32_t priority) {
  const auto send = PlatformEntry(session.platform, &PlatformLayerInterface::sendToServer);
  // The entry takes a 16-bit length, so a longer packet is refused rather than cut: 65536 bytes
  // would otherwise be announced as 0.
  if (!send || packet.size() > UINT16_MAX) return false;
  return send(driver, packet.data(), static_cast<uint16_t>(packet.size()), priority);
}

bool QxSendToServer(QxSessionContext& session, std::span<const uint8_t> packet, uint32_t priority) {
  return QxSendToServer(session, session.driver, packet, priority);
}

// Both sizes go low byte first: 1920 x 1080 gives 0, 0, 0x80, 0x07, 0x38, 0x04.
QxDisplayBlock MakeDisplayBlock(uint16_t width, uint16_t height) {
  return {0,
          0,
          static_cast<uint8_t>(width),
          static_cast<uint8_t>(width >> 8),
          static_cast<uint8_t>(height),
          static_cast<uint8_t>(height >> 8)};
}

void SendCapsUpdatePacket(QxSessionContext& session, const QxDisplayBlock& display, const QxCapabilityRecord& client) {
  if (!session.capabilities.enhancedModeChange) return;
  const uint32_t size = GetClientCapsSize(client);
  // The size travels in a 16-bit field ahead of the capabilities, so a larger record is not sent.
  if (size > UINT16_MAX) return;
  base::ByteWriter header;
  header.U8(static_cast<uint8_t>(QxPacketType::kCapabilityUpdate)).Bytes(display).U16(static_cast<uint16_t>(size));
  const bool sent = SendInEngineMemory(session, header, size,
                                       [&](std::span<uint8_t> body) { WriteClientCaps(client, body.data(), size); });
  // False means only that no engine memory was had. Tracking then stays as it is, because the
  // server was not told of a new layout.
  if (!sent) {
    DVQ_TRACE(DVQ_ERROR, "SendCapsUpdatePacket: no memory for %u bytes of capabilities", size);
    return;
  }
  RestartVisuallyReady(session, client);
}

// The span's fixed extent makes the 72 bytes a matter of type, so the announced length always
// matches the record and needs no check here.
void SendMonitorPacket(QxSessionContext& session, std::span<const uint8_t, kDisplayRecordBytes> displayRecord) {
  base::ByteWriter packet;
  packet.U8(static_cast<uint8_t>(QxPacketType::kDisplayChange)).U8(0).U16(kDisplayRecordLength).Bytes(displayRecord);
  Send(session, packet);
}

void SendPacket29(QxSessionContext& session, std::span<const uint8_t> payload) {
  // The monitor count is the byte at offset 4, so at least 5 bytes are needed before the fields
  // below can be read.
  if (payload.size() <= kMonitorCountAt || !session.capabilities.monitors.present) return;
  uint32_t headerLength = 0;
  // Read from the highest byte down, which makes the field little-endian whatever the machine's
  // own order and alignment.
  for (int i = 3; i >= 0; --i) headerLength = headerLength << 8 | payload[kMonitorHeaderLengthAt + i];
  // A header length of 8 and 2 monitors give 16 * 2 + 8 = 40 bytes. Payload bytes after that are
  // left out of the packet.
  const auto length = static_cast<uint16_t>(kMonitorRecordBytes * payload[kMonitorCountAt] + headerLength);
  // The length comes from the payload's own fields; never send bytes it does not have.
  if (length > payload.size()) {
    DVQ_TRACE(DVQ_ERROR, "SendPacket29: payload of %zu bytes announces %u", payload.size(), length);
    return;
  }
  base::ByteWriter header;
  header.U8(static_cast<uint8_t>(QxPacketType::kMonitorLayout)).U16(length);
  const bool sent = SendInEngineMemory(session, header, length, [&](std::span<uint8_t> body) {
    std::copy(payload.begin(), payload.begin() + length, body.begin());
  });
  if (!sent) DVQ_TRACE(DVQ_ERROR, "SendPacket29: no memory for %u bytes of monitors", length);
}

void SendRttPacket(QxRttKind kind, QxSessionContext& session, uint16_t id, uint16_t value, uint32_t priority) {
  QxPacketType type = QxPacketType::kRoundTripPing;
  switch (kind) {
    case QxRttKind::kPing:
      type = QxPacketType::kRoundTripPing;
      break;
    case QxRttKind::kFrameAcknowledgement:
      type = QxPacketType::kFrameAcknowledgement;
      break;
    case QxRttKind::kResult:
      type = QxPacketType::kRoundTripResult;
      break;
    default:
      // A kind outside the enumerators sends nothing.
      return;
  }
  // A ping has no value field, so the value argument is ignored for it and the shorter record
  // length is announced.
  const bool carriesValue = kind != QxRttKind::kPing;
  base::ByteWriter packet;
  packet.U8(static_cast<uint8_t>(type)).U16(id).U16(kRttHeaderLength).U16(kRttRecordCount);
  packet.U32(carriesValue ? kRttValueRecordLength : kRttPingRecordLength).U32(static_cast<uint32_t>(kind));
  if (carriesValue) packet.U16(value);
  QxSendToServer(session, packet.Data(), priority);
}
