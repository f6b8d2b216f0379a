/*
 * Reads the operands of the text commands from the stream and hands them to the surface. The
 * validators fill the parameter structs, and the handlers turn those into calls with the
 * renderer's own records. Glyph pixels are not copied here: a span leads from the received object
 * to the surface call. The tracking handlers answer done without drawing when their capability was
 * not negotiated.
 */
#include "protocol/commands/text_commands.h"

#include <algorithm>
#include <array>

#include "display/metrics.h"
#include "protocol/cache_context.h"
#include "protocol/commands/handler_support.h"
#include "protocol/dispatcher.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

using ovn::gfx::GfxSurface;

constexpr uint8_t kGlyphObjectKind = 2;
constexpr size_t kMaxGlyphsPerText = 256;  // the count byte plus one

// Without the capability the server should not send these; their operands are read and nothing else happens.
bool TextTrackingNegotiated(const QxSessionContext& session, const char* handlerName) {
  if (session.capabilities.textTracking.present) return true;
  DVQ_TRACE(DVQ_WARNING, "%s: text tracking was not negotiated", handlerName);
  return false;
}

}  // namespace

bool validate_QX2_TEXTOUT(QxCommandStream& stream, QxTextOutParams& p) {
  uint8_t n = 0;
  if (!StreamReadRectangleShort(stream, p.bounds) || !StreamReadU8(stream, n) ||
      !StreamReadCoordinates(stream, p.originX, p.originY))
    return QxDataRejected(stream);
  // The byte holds the count less one: 0 means one glyph and 255 means 256, which is why count is
  // wider than a byte.
  p.count = static_cast<uint16_t>(n + 1);
  p.glyphs.resize(p.count);
  for (QxGlyph& glyph : p.glyphs) {
    QxCommandStream object;
    uint8_t kind = 0;
    const bool read = Qx2ReceiveCacheContext(stream, object) && StreamReadU8(object, kind) &&
                      kind == kGlyphObjectKind && StreamReadPackedPair(object, glyph.a, glyph.b) &&
                      StreamReadDeltaPair(object, glyph.dx1, glyph.dy1) &&
                      StreamReadDeltaPair(object, glyph.dx2, glyph.dy2);
    if (!read) {
      // QxDataRejected answers true when the session ignores rejections, so the handler may still
      // run on p; the emptied list makes that a run of no glyphs instead of one with half-read
      // entries.
      p.glyphs = {};
      return QxDataRejected(stream);
    }
    glyph.handle = object.handle;
    // What follows the fields read above is the pixel data. The span only views it, so it must be
    // used while the object's bytes stay in place.
    glyph.bits = object.reader.Rest();
  }
  return true;
}

bool validate_QX2_TEXT_TRACKING_DRAW(QxCommandStream& stream, QxTextTrackingDrawParams& p) {
  return (Qx2ReceiveBitmap(stream, p.bitmap) && StreamReadCoordinates(stream, p.x, p.y)) || QxDataRejected(stream);
}

bool validate_QX2_TEXT_TRACKING_DELETE(QxCommandStream& stream, QxTextTrackingDeleteParams& p) {
  return (StreamReadPackedPair(stream, p.width, p.height) && StreamReadCoordinates(stream, p.x, p.y)) ||
         QxDataRejected(stream);
}

uint32_t Qx2CmdTextOut(QxSessionContext& session, QxTextOutParams& p) {
  // A run holds at most 256 glyphs: their records for the renderer live on the stack, not on the heap.
  std::array<ovn::gfx::GfxGlyph, kMaxGlyphsPerText> glyphs;
  // Taken from the list and not from p.count, which keeps its value when a rejection empties the
  // list.
  const uint32_t count = std::min<size_t>(p.glyphs.size(), glyphs.size());
  for (uint32_t i = 0; i < count; ++i) {
    const QxGlyph& g = p.glyphs[i];
    // b goes in before a, the reverse of the order in which the object brings them.
    glyphs[i] = {g.b, g.a, g.dx1, g.dy1, g.dx2, g.dy2, g.handle, g.bits.data(), static_cast<uint32_t>(g.bits.size())};
  }
  const ovn::gfx::GfxText text{p.bounds, count, p.originX, p.originY, glyphs.data()};
  return ForSurface<&GfxSurface::TextOut>(session, "Qx2CmdTextOut", &text).HandlerStatus();
}

uint32_t Qx2CmdTextTrackingDraw(QxSessionContext& session, QxTextTrackingDrawParams& p) {
  if (!session.display) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdTextTrackingDraw: no display");
    return kQxFailed;
  }
  if (!TextTrackingNegotiated(session, "Qx2CmdTextTrackingDraw")) return kQxDone;
  // Counted before the pixel check, so a draw without pixels is in the count too.
  ovn::gfx::CountTextTrackingDraw();
  if (!p.bitmap.bits) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdTextTrackingDraw: the bitmap has no pixels");
    return kQxDone;
  }
  const ovn::gfx::BitmapDescription& d = p.bitmap.description;
  // The 64-bit product keeps a large size from wrapping: height 65536 with stride 65536 gives
  // 4294967296, which ends the command below, where 32 bits would have given 0.
  const uint64_t byteCount = uint64_t{d.height} * d.stride;
  if (byteCount > UINT32_MAX) return kQxDone;
  ForSurface<&GfxSurface::TextTrackingDraw>(session, "Qx2CmdTextTrackingDraw", static_cast<uint32_t>(p.x),
                                            static_cast<uint32_t>(p.y), d, p.bitmap.bits,
                                            static_cast<uint32_t>(byteCount));
  // The edges are added in 64 bits because x near the top of int32_t would overflow: 2147483647
  // plus a width of 10 becomes 2147483657.
  MarkVisuallyDrawn(session, p.x, p.y, int64_t{p.x} + d.width, int64_t{p.y} + d.height, visually_ready::kBlitOrText);
  return kQxDone;
}

uint32_t Qx2CmdTextTrackingDelete(QxSessionContext& session, QxTextTrackingDeleteParams& p) {
  if (!session.display) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdTextTrackingDelete: no display");
    return kQxFailed;
  }
  if (!TextTrackingNegotiated(session, "Qx2CmdTextTrackingDelete")) return kQxDone;
  ovn::gfx::CountTextTrackingDelete();
  ForSurface<&GfxSurface::TextTrackingDelete>(session, "Qx2CmdTextTrackingDelete", static_cast<uint32_t>(p.x),
                                              static_cast<uint32_t>(p.y), p.width, p.height);
  // The removed rectangle is marked with the same kind as a draw, whatever status the surface call
  // gave.
  MarkVisuallyDrawn(session, p.x, p.y, int64_t{p.x} + p.width, int64_t{p.y} + p.height, visually_ready::kBlitOrText);
  return kQxDone;
}
