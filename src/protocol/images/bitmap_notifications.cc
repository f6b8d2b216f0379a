/*
 * Builds each notification field by field in a packet writer on the stack and hands it to Send, so
 * the order of the Put calls is the order on the wire. A packet that overflowed or could not be
 * sent is traced and dropped; the drawing handler is not told.
 */
#include "protocol/images/bitmap_notifications.h"

#include "protocol/session_context.h"
#include "protocol/upstream/packet_writer.h"
#include "protocol/upstream/upstream_packets.h"
#include "trace/trace.h"

namespace {

void Send(QxSessionContext& session, const QxPacketWriter& packet) {
  if (packet.Overflowed() || !QxSendToServer(session, packet.Bytes())) {
    DVQ_TRACE(DVQ_ERROR, "NotifyBitmapDrawn: the notification was not sent");
  }
}

}  // namespace

void NotifyBitmapDrawn(QxSessionContext& session, uint32_t value, uint32_t a, uint32_t b, uint8_t type) {
  QxPacketWriter packet;
  PacketPutByte(packet, type);
  PacketPutVarUInt(packet, value);
  PacketPutPackedPair(packet, a, b);
  Send(session, packet);
}

// A rectangle from (10, 20) to (110, 70) goes out as the pairs (10, 20) and (100, 50).
void NotifyBitmapDrawnFull(QxSessionContext& session, const QxRect& rect) {
  QxPacketWriter packet;
  PacketPutByte(packet, static_cast<uint8_t>(QxPacketType::kBlitRectangleNotification));
  PacketPutPackedPair(packet, static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top));
  PacketPutPackedPair(packet, static_cast<uint32_t>(rect.right - rect.left),
                      static_cast<uint32_t>(rect.bottom - rect.top));
  Send(session, packet);
}
