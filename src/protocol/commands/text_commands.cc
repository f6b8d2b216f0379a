#include "protocol/commands/text_commands.h"

#include "protocol/cache_context.h"
#include "protocol/dispatcher.h"

namespace {
constexpr uint8_t kGlyphObjectKind = 2;
}

bool validate_QX2_TEXTOUT(QxCommandStream& stream, QxTextOutParams& p) {
  uint8_t n = 0;
  if (!StreamReadRectangleShort(stream, p.bounds) || !StreamReadU8(stream, n) ||
      !StreamReadCoordinates(stream, p.originX, p.originY))
    return QxDataRejected(stream);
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
      p.glyphs = {};
      return QxDataRejected(stream);
    }
    glyph.handle = object.handle;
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
