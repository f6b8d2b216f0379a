/*
 * Turns the engine's display-change requests into messages for the server. A class-37 request is
 * read into a plain struct, reduced to the parts it names, given the size of the monitor layout if
 * there is one, and sent either as a capability update or as a display record; the result is then
 * saved for later queries. Both entry points depend on the last announced mode: one repeats it,
 * the other goes on only if its capabilities-update flag is set.
 */
#include "display_mode_change.h"

#include <algorithm>
#include <cstring>

#include "base/byte_reader.h"
#include "display_description.h"
#include "monitor_layout_change.h"
#include "protocol/capabilities/client_capabilities.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "protocol/upstream/upstream_packets.h"
#include "session_callbacks.h"
#include "trace/trace.h"

namespace {

// Bits of partsPresent, with the same values in the request and in the description built from it.
constexpr uint32_t kDepthAndSize = 0x1;
constexpr uint32_t kDepthMaskAndSizes = 0x2;
constexpr uint16_t kCapabilitiesUpdateFlag = 0x1;
constexpr size_t kDisplayBlockDepthAt = 1;

// The class-37 request as the engine lays it out.
struct DescriptionRequest {
  uint32_t partsPresent = 0;
  uint16_t colourDepthBit = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t colourDepthMask = 0;
  uint16_t pairCount = 0;  // 0: one size follows instead of a list
  SizePair pairs[kMaxSizePairs] = {};
};

// Answers false as soon as a field does not fit in the request. The size list is read only when
// its part is named, so a request without it may end after pairCount.
bool ReadRequest(const engine::SetInformationRequest& request, DescriptionRequest& r) {
  base::ByteReader in(request.buffer, request.length);
  if (!in.ReadU32(r.partsPresent) || !in.ReadU16(r.colourDepthBit) || !in.ReadU16(r.width) || !in.ReadU16(r.height) ||
      !in.ReadU16(r.colourDepthMask) || !in.ReadU16(r.pairCount))
    return false;
  if (!(r.partsPresent & kDepthMaskAndSizes)) return true;
  // A count of 0 still has one size behind it, so at least one pair is read; a count of 25 reads
  // ten and leaves the rest.
  const uint32_t pairs = std::clamp<uint32_t>(r.pairCount, 1, kMaxSizePairs);
  for (uint32_t i = 0; i < pairs; ++i)
    if (!in.ReadU16(r.pairs[i].width) || !in.ReadU16(r.pairs[i].height)) return false;
  return true;
}

// The deepest colour that the bit names; the 32-bit bit asks for 24 bits.
uint8_t BitsPerPixelOfColourBit(uint16_t bit) {
  constexpr struct {
    uint16_t bit;
    uint8_t bitsPerPixel;
  } kDepths[] = {{colour_bit::k32Bits, 24},
                 {colour_bit::k16Bits, 16},
                 {colour_bit::k8Bits, 8},
                 {colour_bit::k4Bits, 4},
                 {colour_bit::k30Bits, 30}};
  // The first match in table order wins, so a value with several bits set gets one depth: 0x6
  // gives 16.
  for (const auto& depth : kDepths)
    if (bit & depth.bit) return depth.bitsPerPixel;
  return 8;
}

// Copies only the parts that the request names. Unknown part bits are not carried over, so
// partsPresent stays 0 when neither known part is there, and the caller stops on that.
DisplayDescription Describe(const DescriptionRequest& r) {
  DisplayDescription d{};
  if (r.partsPresent & kDepthAndSize) {
    d.width = r.width;
    d.height = r.height;
    d.bitsPerPixel = BitsPerPixelOfColourBit(r.colourDepthBit);
    d.partsPresent |= kDepthAndSize;
  }
  if (r.partsPresent & kDepthMaskAndSizes) {
    d.colourDepthMask = r.colourDepthMask;
    if (r.pairCount == 0) {
      d.flags |= kSingleSizeFlag;
      d.pairCount = 1;
      // A size with a zero side is not taken over; the pair then stays 0 by 0 while the count is
      // still 1.
      if (r.pairs[0].width && r.pairs[0].height) d.pairs[0] = r.pairs[0];
    } else {
      d.pairCount = std::min<uint16_t>(r.pairCount, kMaxSizePairs);
      std::copy_n(r.pairs, d.pairCount, d.pairs);
    }
    d.partsPresent |= kDepthMaskAndSizes;
  }
  return d;
}

}  // namespace

uint32_t ReannounceDisplayMode(QxSessionContext& session) {
  const engine::DisplayModeRecord mode = AnnouncedDisplayMode();
  if (mode.width == 0 || mode.height == 0) return engine::status::kSuccess;
  // The capabilities-update bit is handed on from the last announcement; SetDisplayDescription
  // tests the same bit.
  AnnounceDisplayMode(session.driver, mode.width, mode.height, mode.desktopWidth, mode.desktopHeight,
                      ModeCodeOfBitsPerPixel(mode.bitsPerPixel), (mode.flags & kCapabilitiesUpdateFlag) != 0);
  return engine::status::kSuccess;
}

uint32_t SetDisplayDescription(QxSessionContext& session, const engine::SetInformationRequest& request) {
  if (!(AnnouncedDisplayMode().flags & kCapabilitiesUpdateFlag)) return engine::status::kLayoutUnknown;
  DescriptionRequest r;
  if (!ReadRequest(request, r)) {
    DVQ_TRACE(DVQ_WARNING, "DriverSetInformation: a display description of %u bytes is short", request.length);
    return engine::status::kSuccess;
  }
  DisplayDescription d = Describe(r);
  if (d.partsPresent == 0) return engine::status::kSuccess;

  // The refresh has to come before the kept layout is read, or the bounds would be those of the
  // earlier layout.
  RefreshMonitorLayout(engine::kLayoutRequest);
  if (MonitorCount(KeptMonitorLayout()) > 0) {
    const base::Rect bounds = MonitorBoundingRect(KeptMonitorLayout());
    // The bounding rectangle of all monitors replaces the requested size, even when the request
    // named no size.
    d.width = static_cast<uint16_t>(bounds.Width());
    d.height = static_cast<uint16_t>(bounds.Height());
  }
  // The capability update is built from size and depth, so it needs that part; a request with only
  // the mask and sizes goes out as a display record.
  if ((d.partsPresent & kDepthAndSize) && session.capabilities.enhancedModeChange) {
    QxCapabilityRecord client;
    QxDisplayBlock block = MakeDisplayBlock(d.width, d.height);
    block[kDisplayBlockDepthAt] = d.bitsPerPixel;
    SendCapsUpdatePacket(session, block, InitDefaultClientCaps(client, session));
    AnnouncedMonitorLayout() = KeptMonitorLayout();
    AnnounceDisplayMode(session.driver, d.width, d.height, d.width, d.height, ModeCodeOfBitsPerPixel(d.bitsPerPixel),
                        true);
  } else {
    uint8_t record[kDisplayRecordBytes];
    // The struct's bytes are sent as they lie in memory, so the offsets asserted in
    // display_description.h are part of the message format.
    std::memcpy(record, &d, sizeof record);
    SendMonitorPacket(session, record);
  }
  // Replaces the whole record instead of merging: a request without the mask part leaves a saved
  // mask of 0, and the next module header then seeds the record again.
  SavedDisplayDescription() = d;
  return engine::status::kSuccess;
}
