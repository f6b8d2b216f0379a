#include "protocol/commands/clip_commands.h"

#include "base/checked.h"
#include "display/forwarders.h"
#include "protocol/cache_context.h"
#include "protocol/commands/handler_support.h"
#include "protocol/dispatcher.h"
#include "protocol/session_context.h"

namespace {

constexpr uint8_t kRegionObjectKind = 5;
constexpr uint32_t kRectBytes = sizeof(QxRect);
// The bounding rectangle and one more than the count on the wire.
constexpr uint32_t kRectsBeyondCount = 2;

}  // namespace

bool validate_QX2_SIMPLE_CLIP_REGION(QxCommandStream& stream, QxSimpleClipParams& p) {
  return StreamReadRectangleShort(stream, p.rect) || QxDataRejected(stream);
}

bool validate_QX2_COMPLEX_CLIP_REGION(QxCommandStream& stream, QxComplexClipParams& p) {
  int32_t x = 0, y = 0;
  QxCommandStream region;
  if (!StreamReadCoordinates(stream, x, y) || !Qx2ReceiveCacheContext(stream, region)) return QxDataRejected(stream);

  uint8_t kind = 0;
  uint32_t width = 0, height = 0;
  if (!StreamReadU8(region, kind) || kind != kRegionObjectKind || !StreamReadPackedPair(region, width, height))
    return QxDataRejected(stream);
  const QxRect bounds{x, y, static_cast<int32_t>(static_cast<uint32_t>(x) + width),
                      static_cast<int32_t>(static_cast<uint32_t>(y) + height)};
  if (!IsValidRect(bounds) && !QxDataRejected(stream)) return false;

  uint32_t n = 0;
  if (!StreamReadVarUInt(region, n)) return QxDataRejected(stream);
  const uint32_t count = base::SaturatingAdd(n, kRectsBeyondCount);
  // Each read rectangle takes at least two bytes of the object: a count beyond them cannot be honest.
  if (!base::CheckedMul(count, kRectBytes) || !region.reader.CanHold(count - 1, 2)) return QxDataRejected(stream);

  p.count = count;
  p.rects.reserve(count);
  p.rects.push_back(bounds);
  for (uint32_t i = 1; i < count; ++i) {
    QxRect rect;
    if (!StreamReadRectangleShort(region, rect)) {
      p.rects = {};
      return QxDataRejected(stream);
    }
    p.rects.push_back(rect);
  }
  return true;
}

uint32_t Qx2CmdChangeNullClipRegion(QxSessionContext& session) {
  return ForSurface<&ovn::gfx::GfxSurface::NullClipRegion>(session, "Qx2CmdChangeNullClipRegion", nullptr)
      .HandlerStatus();
}

uint32_t Qx2CmdChangeSimpleClipRegion(QxSessionContext& session, QxSimpleClipParams& p) {
  return ForSurface<&ovn::gfx::GfxSurface::SimpleClipRegion>(session, "Qx2CmdChangeSimpleClipRegion", p.rect)
      .HandlerStatus();
}

uint32_t Qx2CmdChangeComplexClipRegion(QxSessionContext& session, QxComplexClipParams& p) {
  // After an ignored rejection the count may promise rectangles that were never read.
  if (p.rects.empty() || p.rects.size() != p.count) return kQxMissingData;
  return ForSurface<&ovn::gfx::GfxSurface::ComplexClipRegion>(session, "Qx2CmdChangeComplexClipRegion", p.count,
                                                              p.rects.data())
      .HandlerStatus();
}
